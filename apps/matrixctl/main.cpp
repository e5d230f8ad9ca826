#include "cli/cli.h"
#include "util/descriptorlimit.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[]) {
    // `serve` holds the relay, router and web listeners: as many connections as the system
    // allows before a flood of them starves the listeners.
    util::RaiseDescriptorLimit();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("matrixctl"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const int code = cli::Run(args, out, err);
    out.flush();
    err.flush();
    return code;
}
