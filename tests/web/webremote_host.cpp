// The web remote as the browser test and the page benchmark run it: a simulated switcher on a
// pseudo-terminal, the session on that port, the matrix control server and the web remote, all
// on 127.0.0.1 and free ports. Prints one JSON line with the ports, then every command that
// reaches the switcher as "line: <bytes>". Reads "lock N" and "unlock N" lines on stdin (this
// station's lock of output N), "take on" / "take off" (the window's take mode) and "unplug" (the
// switcher's port goes away); ends when its standard input closes. Its 2nd argument is the model
// text (VGA-8x4 unless given); other models get a venue's port names and presets.
#include "presets/presettable.h"
#include "protocol/matrixmodel.h"
#include "protocol/qtserialport.h"
#include "protocol/qttcpclient.h"
#include "protocol/relayserver.h"
#include "router/outputlocks.h"
#include "session/matrixsession.h"
#include "settings/systemdata.h"
#include "simulator/simulatorpty.h"
#include "util/error.h"
#include "web/accesscode.h"
#include "web/webremote.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <unistd.h>

namespace {

// Port names as a large venue gives them: numbered, of varied length, some long.
QStringList venueInputNames(int count) {
    static const char *const kinds[] = {
        "Camera %1 \u2013 Hall B stage left",
        "Lectern PC %1",
        "Document camera %1",
        "Wall plate HDMI %1 (room %2)",
        "Blu-ray %1",
        "Laptop %1",
        "Video conference codec %1 \u2013 content share",
        "Signage player %1",
        "Camera %1 \u2013 balcony wide shot, rear of auditorium",
        "Media server %1 output B",
    };
    QStringList names{QStringLiteral("Off")};
    for (int i = 1; i <= count; ++i) {
        const QString kind = QString::fromUtf8(kinds[(i - 1) % std::size(kinds)]);
        QString name = kind.arg(i);
        if (name.contains(QLatin1String("%2")))
            name = name.arg(QStringLiteral("%1.%2").arg(1 + i % 4).arg(10 + i % 30));
        names << name;
    }
    return names;
}

QStringList venueOutputNames(int count) {
    static const char *const kinds[] = {
        "Projector %1 \u2013 Room 2.%2",
        "Confidence monitor %1",
        "Recorder %1",
        "Overflow room %1 display",
        "Stream encoder %1",
        "Lobby screen %1 \u2013 ground floor by the main entrance",
        "Interpreter booth %1",
        "LED wall %1 section C",
    };
    QStringList names;
    for (int o = 1; o <= count; ++o) {
        const QString kind = QString::fromUtf8(kinds[(o - 1) % std::size(kinds)]);
        QString name = kind.arg(o);
        if (name.contains(QLatin1String("%2")))
            name = name.arg(10 + o % 40);
        names << name;
    }
    return names;
}

} // namespace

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

    // A text the program does not read as a switcher of 2..128 ports would give a 1x1 page.
    protocol::PortCounts counts{1, 1};
    try {
        counts = protocol::ParseMtrxKind(model);
    } catch (const util::Error &) {
    }
    if (counts.inPorts < 2 || counts.outPorts < 2) {
        QTextStream(stderr) << "not a model the program reads: " << model << "\n";
        return 1;
    }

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
    web::WebRemote remote(session.model(), session.dispatcher());
    if (model == QLatin1String("VGA-8x4")) {
        // The browser test knows these names and presets.
        table.setRows(
            {{QStringLiteral("Lecture"), QStringLiteral("1,1 2,2 3,3 4,4"), QString()},
             {QStringLiteral("Film night"), QStringLiteral("1,5 2,5 3,5 4,5"), QString()}});
        remote.setPortNames({QStringLiteral("Off"), QStringLiteral("Lectern PC"),
                             QStringLiteral("Document camera"), QStringLiteral("Blu-ray"),
                             QStringLiteral("Wall plate HDMI"), QStringLiteral("Laptop (VGA)")},
                            {QStringLiteral("Main projector"), QStringLiteral("Confidence monitor"),
                             QStringLiteral("Overflow room"), QStringLiteral("Recorder")});
    } else {
        const int inPorts = session.model().inPorts();
        const int outPorts = session.model().outPorts();
        remote.setPortNames(venueInputNames(inPorts), venueOutputNames(outPorts));
        auto pairs = [](int outputs, const std::function<int(int)> &input) {
            QStringList text;
            for (int o = 1; o <= outputs; ++o)
                text << QStringLiteral("%1,%2").arg(o).arg(input(o));
            return text.join(QLatin1Char(' '));
        };
        table.setRows(
            {{QStringLiteral("All to lobby"), pairs(outPorts, [](int) { return 1; }), QString()},
             {QStringLiteral("Lecture"),
              pairs(std::min(outPorts, 6), [inPorts](int o) { return 1 + (o * 3) % inPorts; }),
              QString()},
             {QStringLiteral("Each to its own"),
              pairs(outPorts, [inPorts](int o) { return 1 + (o - 1) % inPorts; }), QString()},
             {QStringLiteral("Everything off"), pairs(outPorts, [](int) { return 0; }),
              QString()}});
    }
    remote.setPresetTable(&table);
    remote.setOutputLocks(&session.locks());
    remote.setTakeMode(&session.takeMode());
    remote.setConnectionKind(QStringLiteral("serial"));
    web::WebRemoteOptions options;
    options.address = QHostAddress::LocalHost;
    options.port = 0;
    options.codeHash = web::HashAccessCode(code);
    // Every page here comes from 127.0.0.1 (the benchmark opens 20 tabs).
    options.limits.maxWebSocketsPerAddress = options.limits.maxWebSockets;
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
