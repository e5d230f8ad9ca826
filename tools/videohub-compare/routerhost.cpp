// The router server on a simulated switcher, for compare.js: a VGA-8x4 switcher at address 'A' on
// a pseudo-terminal, the session in serial mode, the router server on 127.0.0.1:PORT with the
// port-name files of the working directory. Prints "listening PORT" and runs until killed.
//
//   routerhost PORT

#include "protocol/qtserialport.h"
#include "protocol/qttcpclient.h"
#include "router/routerserver.h"
#include "session/matrixsession.h"
#include "settings/systemdata.h"
#include "simulator/simulatorpty.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int port = argc > 1 ? atoi(argv[1]) : 0;
    simulator::SimulatorPty sim(QStringLiteral("VGA-8x4"), QLatin1Char('A'));
    if (!sim.start()) {
        std::fprintf(stderr, "no pseudo-terminal: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    settings::SystemData data;
    data.UseRS232 = true;
    protocol::QtSerialPort comm;
    protocol::QtTcpClient tcp;
    session::MatrixSession session(data, comm, tcp);
    if (!session.dispatcher().OpenPort(sim.devicePath(), 9600))
        return 1;
    session.model().ApplyMtrxKind(QStringLiteral("VGA-8x4"));
    session.model().setDeviceId(QStringLiteral("A"));
    router::RouterServer &server = session.router();
    server.setListenAddress(QHostAddress::LocalHost);
    server.setPort(quint16(port));
    if (!server.setActive(true)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("listening %d\n", int(server.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
