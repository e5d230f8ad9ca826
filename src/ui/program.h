#pragma once

#include <QStringList>
#include <functional>
#include <optional>

namespace ui {

class TForm1;

/// The options answered on the terminal without a window: -h/--help and -v/--version print
/// their text to `out` and give the exit code 0. Nothing for any other argument list (the first
/// argument that is not an option names a preset file; "--" ends the options). `arguments`
/// leaves out the program's name.
std::optional<int> AnswerInfoOption(const QStringList &arguments, QString *out);

/// The window's arguments from what remains after Qt took its own options: a leading "--" is
/// dropped; an option Qt does not know (the first argument begins with a dash) sets `error` to
/// the message for the terminal and gives nothing.
std::optional<QStringList> WindowArguments(const QStringList &arguments, QString *error);

/// Why the window cannot be shown in this environment (no display to connect to), or nothing
/// when it can. `environment` holds the variables that tell (DISPLAY, WAYLAND_DISPLAY,
/// QT_QPA_PLATFORM); `arguments` the program's arguments (Qt's -platform counts).
std::optional<QString> NoDisplayReason(const QStringList &arguments,
                                       const std::function<QString(const char *)> &environment);

/// The program: settings, application, transports, the main window and its start sequence,
/// then the event loop. `afterStart` (for measurements) runs once the event loop has started.
int RunProgram(int argc, char **argv, const std::function<void(TForm1 &)> &afterStart = {});

} // namespace ui
