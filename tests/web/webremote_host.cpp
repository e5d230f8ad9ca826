// The web remote as the browser test and the page benchmark run it: a simulated switcher on a
// pseudo-terminal, the session on that port, the matrix control server and the web remote, all
// on 127.0.0.1 and free ports. Prints one JSON line with the ports, then every command that
// reaches the switcher as "line: <bytes>". Reads "lock N" and "unlock N" lines on stdin (this
// station's lock of output N), "take on" / "take off" (the window's take mode) and "unplug" (the
// switcher's port goes away); ends when its standard input closes.
#include "presets/presettable.h"
#include "protocol/qtserialport.h"
#include "protocol/qttcpclient.h"
#include "protocol/relayserver.h"
#include "router/outputlocks.h"
#include "session/matrixsession.h"
#include "settings/systemdata.h"
#include "simulator/simulatorpty.h"
#include "web/accesscode.h"
#include "web/webremote.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString code = args.value(1, QStringLiteral("2468"));
    const QString model = args.value(2, QStringLiteral("VGA-8x4"));
    QTextStream out(stdout);

    simulator::SimulatorPty sim(model, QLatin1Char('A'));
    if (!sim.start()) {
        QTextStream(stderr) << "cannot start the simulator: " << sim.errorString() << "\n";
        return 1;
    }
    QObject::connect(&sim, &simulator::SimulatorPty::bytesReceived, [&out](const QByteArray &b) {
        out << "line: " << QString::fromLatin1(b) << "\n";
        out.flush();
    });

    settings::SystemData data;
    data.UseRS232 = true;
    protocol::QtSerialPort comm;
    protocol::QtTcpClient tcp;
    session::MatrixSession session(data, comm, tcp);
    session.model().ApplyMtrxKind(model);
    session.model().setDeviceId(QStringLiteral("A"));
    if (!session.dispatcher().OpenPort(sim.devicePath(), 9600))
        return 1;
    session.relay().setListenAddress(QHostAddress::LocalHost);
    session.relay().setPort(0);
    if (!session.relay().UpdateServerState(true))
        return 1;

    presets::PresetTable table;
    table.setRows({{QStringLiteral("Lecture"), QStringLiteral("1,1 2,2 3,3 4,4"), QString()},
                   {QStringLiteral("Film night"), QStringLiteral("1,5 2,5 3,5 4,5"), QString()}});
    web::WebRemote remote(session.model(), session.dispatcher());
    remote.setPresetTable(&table);
    remote.setOutputLocks(&session.locks());
    remote.setTakeMode(&session.takeMode());
    remote.setPortNames({QStringLiteral("Off"), QStringLiteral("Lectern PC"),
                         QStringLiteral("Document camera"), QStringLiteral("Blu-ray"),
                         QStringLiteral("Wall plate HDMI"), QStringLiteral("Laptop (VGA)")},
                        {QStringLiteral("Main projector"), QStringLiteral("Confidence monitor"),
                         QStringLiteral("Overflow room"), QStringLiteral("Recorder")});
    remote.setConnectionKind(QStringLiteral("serial"));
    web::WebRemoteOptions options;
    options.address = QHostAddress::LocalHost;
    options.port = 0;
    options.codeHash = web::HashAccessCode(code);
    if (!remote.start(options)) {
        QTextStream(stderr) << remote.errorString() << "\n";
        return 1;
    }

    out << QJsonDocument(QJsonObject{{QStringLiteral("web"), remote.serverPort()},
                                     {QStringLiteral("relay"), session.relay().serverPort()}})
               .toJson(QJsonDocument::Compact)
        << "\n";
    out.flush();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[256];
        if (!fgets(line, sizeof line, stdin)) {
            app.quit();
            return;
        }
        const QStringList words = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        if (words == QStringList{QStringLiteral("unplug")})
            sim.unplug();
        if (words.size() != 2)
            return;
        const int output = words.at(1).toInt();
        if (words.at(0) == QLatin1String("take"))
            session.takeMode().setEnabled(words.at(1) == QLatin1String("on"));
        else if (words.at(0) == QLatin1String("lock"))
            session.locks().lock(output, router::OutputLocks::kStation);
        else if (words.at(0) == QLatin1String("unlock"))
            session.locks().unlock(output, router::OutputLocks::kStation);
    });
    return app.exec();
}
