#pragma once

// The command line of matrixctl: the commands, the options each one reads (every option is
// defined once and shared by the commands that use it), one QCommandLineParser per command and
// the help text of each command.

#include "cli.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace cli {

/// An option a command reads; `text` replaces the option's usual description in that command's
/// help when the option means something particular there.
struct OptionUse {
    const char *name;
    const char *text = nullptr;
};

/// One command of matrixctl.
struct CommandSpec {
    const char *name;      ///< the command words: "status", "preset list"
    const char *arguments; ///< the arguments, "OUTPUT [INPUTS]"; bracketed ones may be left out
    const char *summary;
    QList<OptionUse> options;
    const char *details = nullptr; ///< what the arguments mean, shown under "Arguments:"

    /// The argument names of `arguments` and how many of them are required.
    QStringList argumentNames() const;
    int requiredArguments() const;
};

/// Every command, in the order of the usage text.
const QList<CommandSpec> &Commands();

/// The command named by `words` ("status", or "preset" and "list"); null for none.
const CommandSpec *FindCommand(const QStringList &words);

/// The help text of one command: its synopsis, its arguments and options, the exit statuses.
QString CommandHelp(const CommandSpec &spec);

/// What reading a command line found.
struct CommandLine {
    enum class Outcome { Run, Done, Usage } outcome = Outcome::Run;
    const CommandSpec *spec = nullptr;
    /// The command words and the arguments after them, as the command functions take them.
    QStringList words;
    int exitCode = kExitOk; ///< for Done and Usage: the exit status (the text is printed)
};

/// Reads `args` (without the program name) with the parser of the command they name; fills
/// `ctx` from the options. Help, version and usage errors are printed here.
CommandLine ParseCommandLine(const QStringList &args, Context &ctx);

} // namespace cli
