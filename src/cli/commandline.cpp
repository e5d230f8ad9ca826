/*
 * Defines each option of matrixctl once in a table, each command with the options it reads, and
 * turns a command line into a CommandLine result. ParseCommandLine first picks the command from
 * the plain words (plainWords, then FindCommand), then builds a QCommandLineParser holding only
 * that command's options plus help and version. Negative numbers are marked so the parser takes
 * them as arguments, and option values are passed on as typed. The positional arguments are then
 * counted against the command's argument list, and the option values are copied into the Context.
 * Help, version and usage errors are printed to the Context's streams here and come back as Done
 * or Usage outcomes with their exit status.
 */
#include "commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QHash>
#include <QRegularExpression>

namespace cli {

namespace {

// A table entry: the option's name without dashes, the value placeholder shown in help, and the
// description used unless a command's OptionUse gives its own text.
struct OptionDef {
    const char *name;
    const char *valueName; // nullptr: a switch without a value
    const char *text;
};

// Every option of matrixctl, once.
const QList<OptionDef> &optionDefs() {
    // Built on the first call and never changed, so the pointers that findOption hands out stay
    // valid for the rest of the program.
    static const QList<OptionDef> kDefs = {
        {"id", "TEXT", "device address text (default: the stored one)"},
        {"model", "TEXT", "model designation, sets the port counts (default: the stored one)"},
        {"mode", "MODE", "switch mode: all, vga, video, audio, av, vga+a, vga+v (default all)"},
        {"dry-run", nullptr, "print the log line and the bytes instead of sending"},
        {"serial", "PORT", "send over a serial port (COM1..COM8 or a device path)"},
        {"baud", "N", "4800, 9600 or 19200 (default 9600)"},
        {"server", "HOST", "send through a matrix control server (network mode)"},
        {"port", "N", "the matrix control server's TCP port (default 64710)"},
        {"json", nullptr, "print one JSON document"},
        {"timeout", "MS", "how long to wait for the answer (default 1000)"},
        {"raw", nullptr, "print the answer as it came"},
        {"listen", "ADDRESS", "the IPv4 address to listen on (default: all)"},
        {"router-port", "N",
         "also the router control server for button panels on that port (0 = off, the default)"},
        {"web-port", "N", "also the web remote on that port (access code: see web-code)"},
        {"poll", "SECONDS",
         "also ask the switcher for its routing every SECONDS (0 = only when needed, the "
         "default)"},
        {"web-presets", "FILE",
         "the preset file the web remote and MQTT offer (default VuduDoro.ZQM)"},
        {"mqtt", "URL",
         "also publish the switcher on an MQTT broker: mqtt://[USER@]HOST[:PORT] or "
         "mqtts://[USER@]HOST[:PORT] (password: --mqtt-password-file or VUDUDORO_MQTT_PASSWORD)"},
        {"mqtt-ca", "FILE",
         "the CA certificates (PEM) that sign an mqtts broker's certificate "
         "(default: the system's)"},
        {"mqtt-password-file", "FILE",
         "read the broker password from FILE (else the environment's VUDUDORO_MQTT_PASSWORD)"},
        {"mqtt-id", "ID",
         "the switcher's name in MQTT topics (default: this user's stored unique ID)"},
        {"name", "TEXT",
         "the switcher's name on the network, as router apps and browsers list it (default: the "
         "stored one, else \"VuduDoro <model> on <host>\")"},
        {"allow", "LIST",
         "addresses or subnets that may connect, comma-separated, e.g. "
         "192.168.1.20,10.0.0.0/8; empty: all (default: the stored list)"},
        {"link", "PATH", "also a symbolic link PATH to the pseudo-terminal"},
        {"map", "COMn=DEVICE", "store DEVICE as the device of COMn (n from 1 to 8)"},
        {"encoding", "NAME",
         "the file's character set: auto (default), locale, UTF-8, GB18030, Big5 or "
         "windows-1252"},
        {"in", nullptr, "relocate an input port"},
        {"out", nullptr, "relocate an output port"},
        {"force", nullptr, "unlock an output a router client locked, too"},
        {"since", "TIME",
         "only entries from TIME on: 2026-12-14, 2026-12-14T10:00, 10:00 (today), today, "
         "yesterday or '10 min ago'"},
        {"output", "N", "only entries that concern output N"},
        {"help", nullptr, "print this help"},
        {"version", nullptr, "print the version"},
    };
    return kDefs;
}

// Exact match on the bare name, so callers strip the dashes first: "id" is found, "--id" is not.
// Returns null for a name that is not in the table.
const OptionDef *findOption(const QString &name) {
    for (const OptionDef &d : optionDefs()) {
        if (name == QLatin1String(d.name))
            return &d;
    }
    return nullptr;
}

// The options of the commands that send (composed commands) and of those that ask or send
// presets: the same options, defined once.
using Uses = QList<OptionUse>;
// Each entry names only the option, so each one shows the table's description in help. Commands
// that need extra options append them, as relocate does with in and out.
const Uses kSend = {{"id"},     {"model"}, {"mode"},   {"dry-run"},
                    {"serial"}, {"baud"},  {"server"}, {"port"}};
// Unlike kSend, there is no mode or dry-run, but timeout, raw and json are included, since these
// commands wait for an answer.
const Uses kQuery = {{"id"},   {"model"},   {"serial"}, {"baud"}, {"server"},
                     {"port"}, {"timeout"}, {"raw"},    {"json"}};
// Has no model or mode, since a preset row carries its own switch text.
const Uses kPresetSend = {{"id"}, {"dry-run"}, {"serial"}, {"baud"}, {"server"}, {"port"}};

// Shown under "Arguments:" in the help of preset run.
const char *const kPresetRow = "ROW: a row number or a preset's name";

} // namespace

// FindCommand returns the first entry that matches, in this order. Every name in an OptionUse must
// be a name in optionDefs(), because optionLine and ParseCommandLine use the table entry without
// checking for null.
const QList<CommandSpec> &Commands() {
    // clang-format off
    static const QList<CommandSpec> kCommands = {
        {"switch", "OUTPUT INPUT", "matrix switch", kSend},
        {"select-input", "N", "select an input", kSend},
        {"select-output", "N", "select an output", kSend},
        {"all-outputs", "", "all outputs", kSend},
        {"save-preset", "N", "save the switcher's state as preset N (0..32)", kSend},
        {"load-preset", "N", "load the switcher's preset N (1..32)", kSend},
        {"poll-stop", "", "stop time polling", kSend},
        {"poll-time", "MIN SEC", "set the poll time and start polling", kSend},
        {"poll-port", "OUTPUT [INPUTS]", "poll a port", kSend},
        {"multi", "PORTS", "multi switch by port characters", kSend,
         "PORTS: the port characters, in pairs of output and input"},
        {"relocate", "PORT NEWPORT", "port relocation", kSend + Uses{{"in"}, {"out"}}},
        {"raw", "TEXT", "send any command text", kSend,
         "TEXT: the command text; '#' escapes are decoded (put -- before a TEXT that starts "
         "with -)"},
        {"set-id", "", "set the device address (the text of --id)", kSend},
        {"get-id", "", "ask for the device address", kSend},
        {"get-model", "", "ask for the model", kSend},
        {"crosspoint", "OUTPUT INPUT", "the crosspoint panel's switch command",
         {{"id"}, {"model"}, {"mode", "switch mode: all, video, vga or audio (default all)"},
          {"dry-run"}, {"serial"}, {"baud"}, {"server"}, {"port"}}},
        {"settings", "", "show the stored settings record", {{"json"}}},
        {"status", "", "query the routing state", kQuery},
        {"model", "", "query the device address and model", kQuery},
        {"serve", "", "run the matrix control server without a window",
         {{"serial", "the switcher's serial port (COM1..COM8 or a device path); required"},
          {"baud"},
          {"listen"},
          {"port", "the port to listen on (default 64710; 0: any free port)"},
          {"router-port"},
          {"web-port"},
          {"web-presets"},
          {"mqtt"},
          {"mqtt-ca"},
          {"mqtt-password-file"},
          {"mqtt-id"},
          {"name"},
          {"poll"},
          {"allow", "addresses or subnets that may connect to the matrix control server, the "
                    "router control server and the web remote, comma-separated, e.g. "
                    "192.168.1.20,10.0.0.0/8; empty: all (default: the stored lists)"},
          {"id"},
          {"model"}}},
        {"simulate", "", "run a switcher simulator on a new pseudo-terminal",
         {{"model", "the simulated model (default VGA-8x4)"},
          {"id", "the simulated device address (default A)"},
          {"link"}}},
        {"ports", "", "show or change the COM port mapping", {{"map"}, {"json"}}},
        {"lock", "OUTPUT", "lock an output for this station", {{"model"}}},
        {"unlock", "OUTPUT", "unlock an output of this station", {{"model"}, {"force"}}},
        {"locks", "", "list this station's stored output locks", {}},
        {"log", "", "show the audit trail: who switched, locked or ran what, and when",
         {{"since"}, {"output"}, {"json", "print one JSON line per entry"}}},
        {"preset list", "FILE", "list the presets of a preset file", {{"encoding"}, {"json"}}},
        {"preset run", "FILE ROW", "switch a preset", Uses{{"encoding"}} + kPresetSend,
         kPresetRow},
        {"schedule", "FILE", "run the automatic schedule of a preset file",
         kPresetSend},
        {"web-code", "", "store the web remote's access code (read from standard input; kept "
                         "only as a salted hash)", {}},
    };
    // clang-format on
    return kCommands;
}

// Splits on spaces and drops the brackets, so "OUTPUT [INPUTS]" gives OUTPUT, INPUTS. An empty
// arguments text gives an empty list.
QStringList CommandSpec::argumentNames() const {
    QStringList names;
    for (QString word : QString::fromLatin1(arguments).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        names << word.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    return names;
}

// Counts the words that do not start with '['. For example, "OUTPUT [INPUTS]" gives 1 and "MIN
// SEC" gives 2. Together with argumentNames this assumes the bracketed words come last, because
// the missing-argument message indexes the names by how many arguments were given.
int CommandSpec::requiredArguments() const {
    int n = 0;
    for (const QString &word :
         QString::fromLatin1(arguments).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        n += word.startsWith(QLatin1Char('[')) ? 0 : 1;
    return n;
}

// The first two words joined with a space are tried against two-word names such as "preset list",
// and the first word alone is tried against one-word names. So {"status", "x"} finds status, while
// {"preset"} alone or an empty list finds nothing.
const CommandSpec *FindCommand(const QStringList &words) {
    for (const CommandSpec &spec : Commands()) {
        if (QLatin1String(spec.name) == words.mid(0, 2).join(QLatin1Char(' ')) ||
            QLatin1String(spec.name) == words.value(0))
            return &spec;
    }
    return nullptr;
}

namespace {

// Appended to every command's help. Usage() carries its own, longer exit-status text.
const QString kExitText = QStringLiteral(
    "Exit status: 0 done, 1 failed (switcher or server not reached, file not read),\n"
    "2 bad usage or input.\n");

// For example, "matrixctl switch [OPTIONS] OUTPUT INPUT". The " [OPTIONS]" part is left out for
// commands that list no options, such as locks, even though they still accept --help.
QString synopsis(const CommandSpec &spec) {
    QString line = QStringLiteral("matrixctl %1").arg(QLatin1String(spec.name));
    if (!spec.options.isEmpty())
        line += QStringLiteral(" [OPTIONS]");
    // Tests for a non-empty C string; every spec gives "" rather than null when a command takes no
    // arguments.
    if (*spec.arguments)
        line += QLatin1Char(' ') + QLatin1String(spec.arguments);
    return line;
}

// The help of the option as `use` describes it.
QString optionLine(const OptionUse &use) {
    // use.name must be in the option table; there is no check for null here.
    const OptionDef *def = findOption(QLatin1String(use.name));
    QString left = QStringLiteral("  --%1").arg(QLatin1String(def->name));
    // Shows the -h alias that ParseCommandLine also registers for help.
    if (left == QLatin1String("  --help"))
        left = QStringLiteral("  -h, --help");
    if (def->valueName)
        left += QLatin1Char(' ') + QLatin1String(def->valueName);
    // The description in lines of up to 79 columns, beside and under the option.
    constexpr qsizetype kIndent = 24;
    constexpr qsizetype kWidth = 79;
    // A left part shorter than 24 columns is padded and the text starts beside it; "  --id TEXT"
    // (11 columns) becomes 24. A longer one, such as "  --mqtt-password-file FILE" (27 columns),
    // gets its own line and the text starts below it, at column 0.
    QString out = left.size() < kIndent ? left.leftJustified(kIndent) : left + QLatin1Char('\n');
    qsizetype column = left.size() < kIndent ? kIndent : 0;
    const QString text = QLatin1String(use.text ? use.text : def->text);
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Only the first word after a long option reaches this case; it gets the indent.
        if (column == 0) {
            out += QString(kIndent, QLatin1Char(' '));
            column = kIndent;
        } else if (column > kIndent && column + 1 + word.size() > kWidth) {
            out += QLatin1Char('\n') + QString(kIndent, QLatin1Char(' '));
            column = kIndent;
        } else if (column > kIndent) {
            out += QLatin1Char(' ');
            ++column;
        }
        out += word;
        column += word.size();
    }
    return out + QLatin1Char('\n');
}

} // namespace

// The summary must not be empty, because its first character is capitalised: "matrix switch"
// becomes "Matrix switch.".
QString CommandHelp(const CommandSpec &spec) {
    QString summary = QString::fromLatin1(spec.summary);
    summary[0] = summary.at(0).toUpper();
    QString text = QStringLiteral("Usage: %1\n\n%2.\n").arg(synopsis(spec), summary);
    if (spec.details)
        text += QStringLiteral("\nArguments:\n  %1\n").arg(QLatin1String(spec.details));
    text += QStringLiteral("\nOptions:\n");
    for (const OptionUse &use : spec.options)
        text += optionLine(use);
    // Every command's help ends with the help option in its default wording, matching the
    // -h/--help that the parser always accepts.
    text += optionLine({"help", nullptr});
    return text + QLatin1Char('\n') + kExitText;
}

namespace {

// A negative number is an argument (crosspoint 1 -1 is refused by its range, not as an unknown
// option): it is marked so that the parser does not read it as an option, and unmarked after.
const QChar kArgumentMark(0xFDD0);

// Only the first two characters are checked: "-1" and "-12x" count as numbers, while "-", "-x" and
// "--" do not.
bool isNegativeNumber(const QString &arg) {
    return arg.size() > 1 && arg.at(0) == QLatin1Char('-') && arg.at(1).isDigit();
}

// Strips all leading dashes, so "-baud" and "--baud" both find baud. An inline value such as
// "--id=A" leaves the name "id=A", which is not in the table, so the result is false and the next
// word is not used as a value. Unknown options and switches also give false.
bool takesValue(const QString &optionArg) {
    QString name = optionArg;
    while (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    const OptionDef *def = findOption(name);
    return def && def->valueName && !name.contains(QLatin1Char('='));
}

// The words that are neither options nor option values, in order (the command words first).
QStringList plainWords(const QStringList &args) {
    // Uses the whole table, not one command's options, because the command is not yet known. For
    // example, {"--id", "A", "switch", "1", "-2"} gives {"switch", "1", "-2"}.
    QStringList words;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // Every word after "--" is a plain word, even one starting with a dash, as "raw -- -x"
        // needs.
        if (a == QLatin1String("--")) {
            words << args.mid(i + 1);
            break;
        }
        // A lone "-" and negative numbers are kept as words. Any other word starting with a dash
        // is skipped, together with its value when takesValue says it has one.
        if (a.startsWith(QLatin1Char('-')) && a.size() > 1 && !isNegativeNumber(a)) {
            if (takesValue(a))
                ++i;
            continue;
        }
        words << a;
    }
    return words;
}

// The option `name` as it was typed: "-x", "--name" or "-name".
QString typedOption(const QStringList &args, const QString &name) {
    // The parser reports unknown options without their dashes, so the typed form is looked up for
    // the error message, with any "=value" cut off: "-foo=1" gives "-foo". Words after "--" are
    // not searched, and "--" plus the name is the fallback.
    for (const QString &a : args) {
        if (a == QLatin1String("--"))
            break;
        const QString option = a.section(QLatin1Char('='), 0, 0);
        if (option.startsWith(QLatin1Char('-')) &&
            option.mid(option.startsWith(QLatin1String("--")) ? 2 : 1) == name)
            return option;
    }
    return QStringLiteral("--") + name;
}

// The message goes to the error stream, followed by the command's help or, without a spec, the
// general usage. The result carries exit status kExitUsage.
CommandLine usageError(Context &ctx, const QString &message, const CommandSpec *spec) {
    ctx.err << "matrixctl: " << message << "\n" << (spec ? CommandHelp(*spec) : Usage());
    CommandLine line;
    line.outcome = CommandLine::Outcome::Usage;
    line.exitCode = kExitUsage;
    return line;
}

// For a command line that was fully handled here (help or version); the caller only returns the
// code.
CommandLine done(int code) {
    CommandLine line;
    line.outcome = CommandLine::Outcome::Done;
    line.exitCode = code;
    return line;
}

// Stops at "--", so a "--help" that is literal text for raw is not taken as a request for help.
bool wantsHelp(const QStringList &args) {
    for (const QString &a : args) {
        if (a == QLatin1String("--"))
            return false;
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return true;
    }
    return false;
}

// The usage of the preset commands together.
QString presetHelp() {
    // Both specs are looked up by their two words and assumed present in Commands().
    return CommandHelp(*FindCommand({QStringLiteral("preset"), QStringLiteral("list")})) +
           QLatin1Char('\n') +
           CommandHelp(*FindCommand({QStringLiteral("preset"), QStringLiteral("run")}));
}

} // namespace

CommandLine ParseCommandLine(const QStringList &args, Context &ctx) {
    // These words only choose the command. The arguments are taken later from the parser's
    // positional list, which comes out in the same order.
    const QStringList words = plainWords(args);
    const QString first = words.value(0);

    // help [COMMAND]: the same as COMMAND --help.
    if (first == QLatin1String("help")) {
        // "help preset list" names a two-word command, and FindCommand handles it like any other.
        const QStringList named = words.mid(1);
        if (named.isEmpty()) {
            ctx.out << Usage();
            return done(kExitOk);
        }
        // "preset" alone is not a command, so its two subcommands are printed together.
        if (named == QStringList{QStringLiteral("preset")}) {
            ctx.out << presetHelp();
            return done(kExitOk);
        }
        const CommandSpec *spec = FindCommand(named);
        if (!spec)
            return usageError(
                ctx, QStringLiteral("help: unknown command '%1'").arg(named.join(QLatin1Char(' '))),
                nullptr);
        ctx.out << CommandHelp(*spec);
        return done(kExitOk);
    }

    // Reaching this means no command was named or it was unknown; "--help" and "--version" still
    // work here without a parser.
    const CommandSpec *spec = first.isEmpty() ? nullptr : FindCommand(words);
    if (!spec) {
        // Checked before --version, so a line with both prints the help.
        if (wantsHelp(args)) {
            ctx.out << (first == QLatin1String("preset") ? presetHelp() : Usage());
            return done(kExitOk);
        }
        // Only the exact word "--version" is looked for here.
        if (args.contains(QStringLiteral("--version"))) {
            ctx.out << "matrixctl " << QStringLiteral(VUDUDORO_VERSION) << "\n";
            return done(kExitOk);
        }
        // No plain words at all: the line held only options.
        if (first.isEmpty()) {
            // No command: an option matrixctl does not know is named, else only the usage.
            for (const QString &a : args) {
                // Each option's name is cut at '=' and stripped of one or two dashes, then looked
                // up in the whole table. The first unknown one is reported, for example "unknown
                // option --frob". Known options alone, such as "--id A", fall through to the bare
                // usage.
                if (a.startsWith(QLatin1Char('-')) && a != QLatin1String("--") &&
                    !findOption(a.section(QLatin1Char('='), 0, 0)
                                    .mid(a.startsWith(QLatin1String("--")) ? 2 : 1)))
                    return usageError(ctx, QStringLiteral("unknown option %1").arg(a), nullptr);
            }
            // Only the usage is printed, with no error line, yet the exit status is kExitUsage.
            ctx.err << Usage();
            CommandLine line;
            line.outcome = CommandLine::Outcome::Usage;
            line.exitCode = kExitUsage;
            return line;
        }
        // For example, "preset" alone gives the "needs a subcommand" message, and "preset show x"
        // reports "show".
        if (first == QLatin1String("preset"))
            return usageError(
                ctx,
                words.size() < 2
                    ? QStringLiteral("preset needs a subcommand: list or run")
                    : QStringLiteral("preset: unknown subcommand \"%1\"").arg(words.at(1)),
                nullptr);
        return usageError(ctx, QStringLiteral("unknown command '%1'").arg(first), nullptr);
    }

    // Used as the prefix of every error message below, for example "switch: missing argument
    // INPUT".
    const QString name = QLatin1String(spec->name);
    QCommandLineParser parser;
    // A single dash before a word reads it as a long option, so "-id" means --id and is not split
    // into -i -d; typedOption allows for this form.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QHash<QString, QCommandLineOption> options;
    // The options are kept by table name so that isSet and value can find them. Options of the
    // table that this command does not use are never added, so the parser rejects them as unknown.
    auto add = [&](const QString &optionName, const QStringList &names, const char *valueName) {
        QCommandLineOption option(names);
        if (valueName)
            option.setValueName(QLatin1String(valueName));
        options.insert(optionName, option);
        parser.addOption(option);
    };
    for (const OptionUse &use : spec->options) {
        const OptionDef *def = findOption(QLatin1String(use.name));
        add(QLatin1String(def->name), {QLatin1String(def->name)}, def->valueName);
    }
    // Help and version are accepted by every command, in addition to its own options.
    add(QStringLiteral("help"), {QStringLiteral("h"), QStringLiteral("help")}, nullptr);
    add(QStringLiteral("version"), {QStringLiteral("version")}, nullptr);

    // The parser's list: the program name, then the arguments with negative numbers marked.
    QStringList marked{QStringLiteral("matrixctl")};
    // Set at "--". From then on nothing is marked or read as an option, since the parser already
    // takes those words as positional.
    bool literal = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // Negative numbers get kArgumentMark in front, so the parser sees a word that does not
        // start with a dash. The mark is removed again when the positional list is built.
        marked << (!literal && isNegativeNumber(a) ? kArgumentMark + a : a);
        if (a == QLatin1String("--"))
            literal = true;
        if (literal)
            continue;
        // A value is taken as it is, whatever it starts with.
        QString optionName = a;
        // Strips every leading dash so the name can be looked up in this command's options.
        while (optionName.startsWith(QLatin1Char('-')))
            optionName.remove(0, 1);
        // Only options of this command that take a value and are written without '=' take the next
        // word. That word is copied without the mark even if it is "-1" or starts with a dash, so
        // "--id -1" passes "-1" to the parser as typed.
        if (a.startsWith(QLatin1Char('-')) && options.contains(optionName) && takesValue(a)) {
            // An option that takes a value but is the last word has nothing to take, so this is a
            // usage error naming the command and the option as typed.
            if (i + 1 >= args.size())
                return usageError(ctx, QStringLiteral("%1: option %2 needs a value").arg(name, a),
                                  spec);
            // Skipping the value also keeps it from being taken as "--" or marked as a negative
            // number on the next pass.
            marked << args.at(++i);
        }
    }
    // An unknown option is reported as it was typed; any other parser error, such as a missing
    // value, uses the parser's own text.
    if (!parser.parse(marked)) {
        const QStringList unknown = parser.unknownOptionNames();
        const QString message =
            unknown.isEmpty()
                ? parser.errorText()
                : QStringLiteral("unknown option %1").arg(typedOption(args, unknown.first()));
        return usageError(ctx, QStringLiteral("%1: %2").arg(name, message), spec);
    }
    // Returns false for any option this command did not register, so the Context fields of unused
    // options stay false or empty.
    auto isSet = [&](const char *optionName) {
        const auto it = options.constFind(QLatin1String(optionName));
        return it != options.constEnd() && parser.isSet(*it);
    };
    // Returns an empty string for options this command did not register or that were not given.
    auto value = [&](const char *optionName) {
        const auto it = options.constFind(QLatin1String(optionName));
        return it == options.constEnd() ? QString() : parser.value(*it);
    };
    // Checked before the argument count, so "switch --help" shows the help even without OUTPUT and
    // INPUT.
    if (isSet("help")) {
        ctx.out << CommandHelp(*spec);
        return done(kExitOk);
    }
    if (isSet("version")) {
        ctx.out << "matrixctl " << QStringLiteral(VUDUDORO_VERSION) << "\n";
        return done(kExitOk);
    }

    // Only one leading mark is removed, which restores a negative number such as "-1" exactly.
    QStringList positional;
    for (QString a : parser.positionalArguments()) {
        if (a.startsWith(kArgumentMark))
            a.remove(0, 1);
        positional << a;
    }
    // "preset run" has one space, so 2 command words; "status" gives 1.
    const qsizetype commandWords = name.count(QLatin1Char(' ')) + 1;
    const QStringList arguments = positional.mid(commandWords);
    const QStringList names = spec->argumentNames();
    // For example, "switch 1" has 1 argument where 2 are required, so names.at(1) reports INPUT as
    // missing.
    if (arguments.size() < spec->requiredArguments())
        return usageError(
            ctx, QStringLiteral("%1: missing argument %2").arg(name, names.at(arguments.size())),
            spec);
    // For example, "poll-port 1 2 3" has two names, so "3" is reported as unexpected.
    if (arguments.size() > names.size())
        return usageError(
            ctx,
            QStringLiteral("%1: unexpected argument '%2'").arg(name, arguments.at(names.size())),
            spec);

    // The *Set flags tell an option given with an empty value apart from one that was not given;
    // for --allow, an empty value means all addresses, while a missing one means the stored list.
    ctx.idSet = isSet("id");
    ctx.id = value("id");
    ctx.modelSet = isSet("model");
    ctx.model = value("model");
    ctx.mode = value("mode");
    ctx.dryRun = isSet("dry-run");
    ctx.json = isSet("json");
    ctx.serial = value("serial");
    ctx.baud = value("baud");
    ctx.server = value("server");
    ctx.tcpPort = value("port");
    ctx.timeout = value("timeout");
    ctx.raw = isSet("raw");
    ctx.listen = value("listen");
    ctx.routerPort = value("router-port");
    ctx.poll = value("poll");
    ctx.webPort = value("web-port");
    ctx.webPresets = value("web-presets");
    ctx.mqtt = value("mqtt");
    ctx.mqttCa = value("mqtt-ca");
    ctx.mqttPasswordFile = value("mqtt-password-file");
    ctx.mqttId = value("mqtt-id");
    ctx.name = value("name");
    ctx.allowSet = isSet("allow");
    ctx.allow = value("allow");
    ctx.link = value("link");
    ctx.map = value("map");
    ctx.encodingSet = isSet("encoding");
    ctx.encoding = value("encoding");
    ctx.relocateIn = isSet("in");
    ctx.relocateOut = isSet("out");
    ctx.force = isSet("force");
    ctx.since = value("since");
    ctx.output = value("output");

    // The outcome keeps its default of Run. The words are the command words followed by the
    // checked arguments, for example {"preset", "run", FILE, ROW}.
    CommandLine line;
    line.spec = spec;
    line.words = positional.mid(0, commandWords) + arguments;
    return line;
}

} // namespace cli
