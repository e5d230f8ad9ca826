#pragma once

#include <functional>

namespace ui {

class TForm1;

/// The program: settings, application, transports, the main window and its start sequence,
/// then the event loop. `afterStart` (for measurements) runs once the event loop has started.
int RunProgram(int argc, char **argv, const std::function<void(TForm1 &)> &afterStart = {});

} // namespace ui
