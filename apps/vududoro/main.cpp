#include "ui/program.h"
#include "util/descriptorlimit.h"

int main(int argc, char *argv[]) {
    // The window serves the relay, the router panels and the web remote: as many connections
    // as the system allows before a flood of them starves the listeners.
    util::RaiseDescriptorLimit();
    return ui::RunProgram(argc, argv);
}
