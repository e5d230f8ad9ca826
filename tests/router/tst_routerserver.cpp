#include "presets/switchbypreset.h"
#include "protocol/qtserialport.h"
#include "protocol/relayserver.h"
#include "router/outputlocks.h"
#include "router/portnamefile.h"
#include "router/routecommands.h"
#include "router/routerserver.h"
#include "router/routersettings.h"
#include "router/takemode.h"
#include "session/matrixsession.h"
#include "settings/systemdata.h"
#include "simulator/simulatorpty.h"
#include "support/descriptorsqueeze.h"
#include "support/faketcpclient.h"
#include "support/faketimers.h"
#include "support/memoryvaluestore.h"
#include "support/recordingcommandsink.h"
#include "support/spinuntil.h"
#include "util/portnames.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using router::OutputLocks;
using router::RouterServer;
using testsupport::spinUntil;

namespace {

constexpr char kRouting[] = "VIDEO OUTPUT ROUTING:";

// What a client knows after reading `bytes`: for every block with `header`, each "port value"
// line in turn, the last value of each port winning.
QMap<int, QByteArray> seen(const QByteArray &bytes, const char *header) {
    QMap<int, QByteArray> state;
    qsizetype at = 0;
    for (qsizetype end = bytes.indexOf("\n\n", at); end >= 0; end = bytes.indexOf("\n\n", at)) {
        const QList<QByteArray> lines = bytes.mid(at, end - at).split('\n');
        at = end + 2;
        if (lines.first() != header)
            continue;
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype blank = line.indexOf(' ');
            state.insert(line.left(blank).toInt(), line.mid(blank + 1));
        }
    }
    return state;
}

// A router client that collects what the server sends; it connects to 127.0.0.1 from `from`.
struct Client {
    QTcpSocket socket;
    QByteArray received; // not yet taken by waitFor
    QByteArray all;      // everything since the connection

    explicit Client(quint16 port, const QString &from = QStringLiteral("127.0.0.1")) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            const QByteArray bytes = socket.readAll();
            received += bytes;
            all += bytes;
        });
        socket.bind(QHostAddress(from), 0);
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    void send(const QByteArray &bytes) { socket.write(bytes); }
    // Waits until `text` has arrived and returns everything up to and including it.
    QByteArray waitFor(const QByteArray &text) {
        qsizetype at = -1;
        spinUntil([&] { return (at = received.indexOf(text)) >= 0; });
        if (at < 0)
            return "<timeout waiting for " + text + "; got " + received + ">";
        const QByteArray head = received.left(at + text.size());
        received.remove(0, at + text.size());
        return head;
    }
    QByteArray dump() { return waitFor("END PRELUDE:\n\n"); }
    QMap<int, QByteArray> view(const char *header) const { return seen(all, header); }
};

// The switcher on a pseudo-terminal behind a session in serial mode, built as matrixctl serve
// builds it; the router server listens on a free port of 127.0.0.1 with its port-name files in a
// temporary folder. VGA-8x4, 'A'. Routes set in the simulator before start() are the switcher's
// own.
struct Rig {
    QTemporaryDir dir;
    simulator::SimulatorPty sim{QStringLiteral("VGA-8x4"), QLatin1Char('A')};
    settings::SystemData data;
    protocol::QtSerialPort comm;
    testsupport::FakeTcpClient tcp;
    testsupport::MemoryValueStore store;
    session::MatrixSession session{data, comm, tcp};
    QByteArray line; // bytes that reached the switcher
    quint16 port = 0;

    // With `settle`, returns once the session's first read-back of the routing was answered
    // (and takes its query off `line`); otherwise as soon as the server listens.
    bool start(bool settle = true) {
        if (!sim.start())
            return false;
        QObject::connect(&sim, &simulator::SimulatorPty::bytesReceived,
                         [this](const QByteArray &b) { line += b; });
        data.UseRS232 = true;
        session.model().ApplyMtrxKind(QStringLiteral("VGA-8x4"));
        session.model().setDeviceId(QStringLiteral("A"));
        QCoreApplication::processEvents(); // the shape report of ApplyMtrxKind
        QSignalSpy answered(&session.model(), &protocol::MatrixModel::statusReplyReceived);
        if (!session.dispatcher().OpenPort(sim.devicePath(), 9600))
            return false;
        session.locks().attachStore(&store);
        RouterServer &server = session.router();
        server.setPortNameFiles(dir.filePath(QStringLiteral("in.txt")),
                                dir.filePath(QStringLiteral("out.txt")));
        server.setFriendlyName(QStringLiteral("Test"));
        server.setUniqueId(QStringLiteral("00112233AABB"));
        server.setListenAddress(QHostAddress::LocalHost);
        server.setPort(0);
        if (!server.setActive(true))
            return false;
        port = server.serverPort();
        if (settle) {
            if (!spinUntil([&] { return answered.count() > 0; }))
                return false;
            line.clear();
        }
        return true;
    }
    // Waits until the switcher line has received `bytes` (and takes them off).
    bool lineGot(const QByteArray &bytes) {
        const bool ok = spinUntil([&] { return line.contains(bytes); });
        if (ok)
            line.remove(0, line.indexOf(bytes) + bytes.size());
        return ok;
    }
    void writeFile(const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

} // namespace

class TestRouterServer : public QObject {
    Q_OBJECT
private slots:
    void newClientGetsTheStatusDump();
    void routeChangeReachesTheSwitcherAndEveryClient();
    void manySmallRoutesGoAsOneMultiSwitch();
    void changesFromElsewhereReachClients();
    void routingToOffSwitchesTheOutputOff_data();
    void routingToOffSwitchesTheOutputOff();
    void routingIsRefusedWhileTheLinkIsDown();
    void lockStopsOtherClientsAndPresetPairs();
    void storedLocksBelongToTheirAddress();
    void renameChangesOneLabelForEveryClient_data();
    void renameChangesOneLabelForEveryClient();
    void queriesPingAndMalformedBlocks();
    void clientsBeyondTheLimitAndOutsideTheAllowListAreRefused();
    void clientThatStopsReadingIsDropped();
    void locksAreStoredAndRestored();
    void takeModeArmsAndTakesAllAtOnce();
    void firstClientSeesTheSwitchersRoutesWithinASecond();
    void lockStaysWithItsAddressAcrossReconnects();
    void listenerTakesConnectionsAgainOnceDescriptorsAreFreedElsewhere();
    void serveOutOfDescriptorsServesPanelsAgainOnceAFloodLeaves();
};

void TestRouterServer::newClientGetsTheStatusDump() {
    Rig rig;
    // The switcher's routes; output 2 is off. A "3" on line 3 of the names is a filler: no name.
    rig.sim.simulator().feed("A01<03!A03<08!A04<01!");
    rig.writeFile(QStringLiteral("in.txt"), "// names\nnothing\nCam 1\nCam 2\n3\n");
    QVERIFY(rig.start());
    rig.session.locks().lock(4, OutputLocks::kStation);

    Client c(rig.port);
    QCOMPARE(c.dump(), QByteArray("PROTOCOL PREAMBLE:\nVersion: 2.8\n\n"
                                  "VIDEOHUB DEVICE:\nDevice present: true\n"
                                  "Model name: VuduDoro VGA-8x4\nFriendly name: Test\n"
                                  "Unique ID: 00112233AABB\nVideo inputs: 9\n"
                                  "Video processing units: 0\nVideo outputs: 4\n"
                                  "Video monitoring outputs: 0\nSerial ports: 0\n\n"
                                  "INPUT LABELS:\n0 Cam 1\n1 Cam 2\n2 Input 3\n3 Input 4\n"
                                  "4 Input 5\n5 Input 6\n6 Input 7\n7 Input 8\n8 Off\n\n"
                                  "OUTPUT LABELS:\n0 Output 1\n1 Output 2\n2 Output 3\n"
                                  "3 Output 4\n\n"
                                  "VIDEO OUTPUT LOCKS:\n0 U\n1 U\n2 U\n3 L\n\n"
                                  "VIDEO OUTPUT ROUTING:\n0 2\n1 8\n2 7\n3 0\n\n"
                                  "CONFIGURATION:\nTake Mode: false\n\n"
                                  "END PRELUDE:\n\n"));
}

void TestRouterServer::routeChangeReachesTheSwitcherAndEveryClient() {
    Rig rig;
    QVERIFY(rig.start());
    Client a(rig.port), b(rig.port);
    a.dump();
    b.dump();
    a.send("VIDEO OUTPUT ROUTING:\n1 4\n\n");
    QCOMPARE(a.waitFor("ROUTING:\n1 4\n\n"), QByteArray("ACK\n\nVIDEO OUTPUT ROUTING:\n1 4\n\n"));
    QCOMPARE(b.waitFor("\n\n"), QByteArray("VIDEO OUTPUT ROUTING:\n1 4\n\n"));
    QVERIFY(rig.lineGot("A02<05!"));
    QTRY_COMPARE(rig.sim.simulator().video(2), 5);
    QCOMPARE(rig.session.model().route(2), quint8(5));
    QCOMPARE(rig.session.model().route(4 + 2), quint8(5)); // mode 0 writes both planes

    // Video only: the panel's '[' command, only the video plane changes.
    rig.session.router().setSwitchMode(1);
    b.send("VIDEO OUTPUT ROUTING:\n0 7\n\n");
    QCOMPARE(b.waitFor("\n\n"), QByteArray("ACK\n\n"));
    QCOMPARE(a.waitFor("\n\n"), QByteArray("VIDEO OUTPUT ROUTING:\n0 7\n\n"));
    QVERIFY(rig.lineGot("A01[08!"));
    QCOMPARE(rig.session.model().route(4 + 1), quint8(0));

    // A line that changes nothing is told back too, once its command was written.
    a.send("VIDEO OUTPUT ROUTING:\n1 4\n\n");
    QCOMPARE(a.waitFor("ROUTING:\n1 4\n\n"), QByteArray("ACK\n\nVIDEO OUTPUT ROUTING:\n1 4\n\n"));
    QVERIFY(rig.lineGot("A02[05!"));
}

void TestRouterServer::manySmallRoutesGoAsOneMultiSwitch() {
    Rig rig;
    QVERIFY(rig.start());
    Client a(rig.port);
    a.dump();
    a.send("VIDEO OUTPUT ROUTING:\n0 1\n3 2\n\n");
    QCOMPARE(a.waitFor("ROUTING:\n0 1\n3 2\n\n"),
             QByteArray("ACK\n\nVIDEO OUTPUT ROUTING:\n0 1\n3 2\n\n"));
    QVERIFY(rig.lineGot(QByteArray("A\x01\x02\x04\x03#", 6)));
    QTRY_COMPARE(rig.sim.simulator().video(4), 3);
    QCOMPARE(rig.sim.simulator().video(1), 2);
}

void TestRouterServer::changesFromElsewhereReachClients() {
    Rig rig;
    QVERIFY(rig.start());
    Client a(rig.port);
    a.dump();
    // A command of the crosspoint panel, a preset or a relay client: told once it is written.
    protocol::Dispatcher &d = rig.session.dispatcher();
    d.SendCommand(QStringLiteral("A03<06!"), false);
    QCOMPARE(a.waitFor("\n\n"), QByteArray("VIDEO OUTPUT ROUTING:\n2 5\n\n"));
    // Routes set behind our back come in with the switcher's status reply.
    rig.sim.simulator().feed("A01<02!A02<04!");
    d.SendCommand(QStringLiteral("*!"), false);
    QCOMPARE(a.waitFor("\n\n"), QByteArray("VIDEO OUTPUT ROUTING:\n0 1\n1 3\n\n"));
    // A second, equal reply tells nothing new.
    const qsizetype replies = rig.session.log().received().size();
    d.SendCommand(QStringLiteral("*!"), false);
    QTRY_VERIFY(rig.session.log().received().size() == replies + 1);
    a.send("PING:\n\n");
    QCOMPARE(a.waitFor("\n\n"), QByteArray("ACK\n\n"));
}

void TestRouterServer::routingToOffSwitchesTheOutputOff_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("told");

    // Every output takes input 3 before; protocol input 8 is Off.
    QTest::newRow("one output, all planes")
        << 0 << QByteArray("1 8\n") << QByteArray("A02<00!") << QByteArray("1 8\n");
    QTest::newRow("video only") << 1 << QByteArray("1 8\n") << QByteArray("A02[00!")
                                << QByteArray("1 8\n");
    QTest::newRow("audio only") << 3 << QByteArray("\t1 8 \n") << QByteArray("A02{00!")
                                << QByteArray("1 8\n");
    QTest::newRow("two outputs") << 0 << QByteArray("0 8\n3 8\n")
                                 << QByteArray("A\x01\x00\x04\x00#", 6) << QByteArray("0 8\n3 8\n");
    QTest::newRow("off beside an input")
        << 0 << QByteArray("0 8\n1 1\n") << QByteArray("A\x01\x00\x02\x02#", 6)
        << QByteArray("0 8\n1 1\n");
}

void TestRouterServer::routingToOffSwitchesTheOutputOff() {
    QFETCH(int, mode);
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, told);
    Rig rig;
    rig.sim.simulator().feed("A01<03!A02<03!A03<03!A04<03!");
    QVERIFY(rig.start());
    rig.session.router().setSwitchMode(mode);
    Client a(rig.port), b(rig.port, QStringLiteral("127.0.0.2"));
    QVERIFY(a.dump().contains("VIDEO OUTPUT ROUTING:\n0 2\n1 2\n2 2\n3 2\n\n"));
    b.dump();
    a.send("VIDEO OUTPUT ROUTING:\n" + lines + "\n");
    const QByteArray block = "VIDEO OUTPUT ROUTING:\n" + told + "\n";
    QCOMPARE(a.waitFor(block), "ACK\n\n" + block);
    QCOMPARE(b.waitFor("\n\n"), block);
    QVERIFY(rig.lineGot(command));
}

void TestRouterServer::routingIsRefusedWhileTheLinkIsDown() {
    Rig rig;
    QVERIFY(rig.start());
    Client a(rig.port);
    a.dump();
    rig.sim.unplug();
    QVERIFY(spinUntil([&] { return !rig.session.model().linkUp(); }));
    QSignalSpy written(&rig.session.dispatcher(), &protocol::Dispatcher::commandWritten);
    const QStringList sentBefore = rig.session.log().sent();

    a.send("VIDEO OUTPUT ROUTING:\n0 4\n\n");
    QCOMPARE(a.waitFor("\n\n"), QByteArray("NAK\n\n"));
    // Locks and names are ours: they work without the switcher.
    a.send("VIDEO OUTPUT LOCKS:\n0 O\n\nOUTPUT LABELS:\n0 Stage\n\n");
    QCOMPARE(a.waitFor("Stage\n\n"), QByteArray("ACK\n\nVIDEO OUTPUT LOCKS:\n0 O\n\n"
                                                "ACK\n\nOUTPUT LABELS:\n0 Stage\n\n"));
    QVERIFY(written.isEmpty());
    QCOMPARE(rig.session.log().sent(), sentBefore); // not even tried
    QCOMPARE(a.view(kRouting).value(0), QByteArray("8"));
}

void TestRouterServer::lockStopsOtherClientsAndPresetPairs() {
    Rig rig;
    QVERIFY(rig.start());
    Client a(rig.port), b(rig.port, QStringLiteral("127.0.0.2"));
    a.dump();
    b.dump();
    a.send("VIDEO OUTPUT LOCKS:\n1 O\n\n");
    QCOMPARE(a.waitFor("LOCKS:\n1 O\n\n"), QByteArray("ACK\n\nVIDEO OUTPUT LOCKS:\n1 O\n\n"));
    QCOMPARE(b.waitFor("\n\n"), QByteArray("VIDEO OUTPUT LOCKS:\n1 L\n\n"));
    QCOMPARE(rig.session.locks().owner(2), QStringLiteral("router:127.0.0.1"));

    b.send("VIDEO OUTPUT ROUTING:\n0 1\n1 1\n\n"); // one locked line refuses the whole block
    QCOMPARE(b.waitFor("\n\n"), QByteArray("NAK\n\n"));
    b.send("VIDEO OUTPUT LOCKS:\n1 U\n\n"); // someone else's lock
    QCOMPARE(b.waitFor("\n\n"), QByteArray("NAK\n\n"));
    a.send("VIDEO OUTPUT ROUTING:\n1 2\n\n"); // the owner may switch it
    QCOMPARE(a.waitFor("\n\n"), QByteArray("ACK\n\n"));
    QVERIFY(rig.lineGot("A02<03!"));

    // A preset's pair for the locked output is left out and the sent log says so.
    presets::SwitchByPreset(QStringLiteral("2 4 3 5"), QStringLiteral("A"),
                            rig.session.dispatcher());
    QVERIFY(rig.lineGot(QByteArray("A\x03\x05#")));
    QVERIFY(!rig.line.contains(QByteArray("\x02\x04")));
    QVERIFY(rig.session.log().sent().contains(QStringLiteral("-- locked, not switched: output 2")));

    b.send("VIDEO OUTPUT LOCKS:\n1 F\n\n"); // forced
    QCOMPARE(b.waitFor("LOCKS:\n1 U\n\n"),
             QByteArray("VIDEO OUTPUT ROUTING:\n1 2\n\nVIDEO OUTPUT ROUTING:\n2 4\n\n"
                        "ACK\n\nVIDEO OUTPUT LOCKS:\n1 U\n\n"));
    QCOMPARE(a.waitFor("LOCKS:\n1 U\n\n").right(25), QByteArray("VIDEO OUTPUT LOCKS:\n1 U\n\n"));
    QVERIFY(!rig.session.locks().isLocked(2));

    // This station's lock: router clients see 'L' and cannot unlock it.
    rig.session.locks().lock(3, OutputLocks::kStation);
    QCOMPARE(a.waitFor("\n\n"), QByteArray("VIDEO OUTPUT LOCKS:\n2 L\n\n"));
    a.send("VIDEO OUTPUT LOCKS:\n2 U\n\n");
    QCOMPARE(a.waitFor("\n\n"), QByteArray("NAK\n\n"));
}

void TestRouterServer::storedLocksBelongToTheirAddress() {
    // Stored by an earlier run: a controller's lock by its address, one of the per-connection
    // owners used before (nobody present), and this station's.
    Rig rig;
    rig.store.writeString(OutputLocks::kValueName,
                          QStringLiteral("1=router:127.0.0.2;2=router:1a2b3c-7;3=station"));
    QVERIFY(rig.start());
    Client panel(rig.port, QStringLiteral("127.0.0.2"));
    QVERIFY(panel.dump().contains("VIDEO OUTPUT LOCKS:\n0 O\n1 L\n2 L\n3 U\n\n"));
    panel.send("VIDEO OUTPUT LOCKS:\n1 U\n\nVIDEO OUTPUT LOCKS:\n2 U\n\n"
               "VIDEO OUTPUT LOCKS:\n0 U\n\nVIDEO OUTPUT LOCKS:\n1 F\n\n");
    QCOMPARE(panel.waitFor("LOCKS:\n1 U\n\n"),
             QByteArray("NAK\n\nNAK\n\nACK\n\nVIDEO OUTPUT LOCKS:\n0 U\n\n"
                        "ACK\n\nVIDEO OUTPUT LOCKS:\n1 U\n\n"));
    QCOMPARE(rig.store.strings.value(OutputLocks::kValueName), QStringLiteral("3=station"));
    // An IPv4 peer seen through an IPv6 socket is the same controller.
    QCOMPARE(RouterServer::OwnerKey(QHostAddress(QStringLiteral("::ffff:127.0.0.2"))),
             QStringLiteral("router:127.0.0.2"));
    QCOMPARE(RouterServer::OwnerKey(QHostAddress(QStringLiteral("::1"))),
             QStringLiteral("router:::1"));
}

void TestRouterServer::renameChangesOneLabelForEveryClient_data() {
    QTest::addColumn<QString>("file");      // in.txt or out.txt
    QTest::addColumn<QByteArray>("before"); // the file's bytes; empty: no file
    QTest::addColumn<QByteArray>("line");   // the client's label line
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("label");   // the label every client sees afterwards
    QTest::addColumn<QString>("windowName"); // the window's name of that port afterwards

    const QString in = QStringLiteral("in.txt");
    const QString out = QStringLiteral("out.txt");
    QTest::newRow("input beyond a missing file")
        << in << QByteArray() << QByteArray("4 Stage") << 4 << QByteArray("Stage") << "Stage";
    QTest::newRow("output beyond a short file")
        << out << QByteArray("Main\n") << QByteArray("3 Beamer") << 3 << QByteArray("Beamer")
        << "Beamer";
    QTest::newRow("input among comments and names")
        << in << QByteArray("// inputs\r\nnothing\r\nCam 1\r\n// more\r\nCam 2\r\n")
        << QByteArray("1 Stage") << 1 << QByteArray("Stage") << "Stage";
    QTest::newRow("UTF-8, blanks around the index")
        << in << QByteArray() << QByteArray("\t2  Kamera \xC3\xBC ") << 2
        << QByteArray("Kamera \xC3\xBC") << QStringLiteral("Kamera ü");
    QTest::newRow("the default's own number names nothing")
        << in << QByteArray() << QByteArray("2 3") << 2 << QByteArray("Input 3") << "3";
    QTest::newRow("output filler number")
        << out << QByteArray() << QByteArray("1 2") << 1 << QByteArray("Output 2") << "2";
}

// The names the window shows (inputs 0..8, outputs 1..4) for the port-name files in `dir`.
static QStringList windowNames(const QTemporaryDir &dir) {
    QStringList in;
    QStringList out;
    util::LoadPortNames(in, dir.filePath(QStringLiteral("in.txt")));
    util::LoadPortNames(out, dir.filePath(QStringLiteral("out.txt")));
    QStringList names;
    for (int n = 0; n <= 8; ++n)
        names << util::PortName(in, out, 0, n);
    for (int n = 1; n <= 4; ++n)
        names << util::PortName(in, out, 1, n);
    return names;
}

void TestRouterServer::renameChangesOneLabelForEveryClient() {
    QFETCH(QString, file);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, line);
    QFETCH(int, port);
    QFETCH(QByteArray, label);
    QFETCH(QString, windowName);
    const bool inputs = file == QLatin1String("in.txt");
    const char *header = inputs ? "INPUT LABELS:" : "OUTPUT LABELS:";
    Rig rig;
    if (!before.isEmpty())
        rig.writeFile(file, before);
    QVERIFY(rig.start());
    const QStringList windowBefore = windowNames(rig.dir);
    Client a(rig.port), b(rig.port);
    a.dump();
    b.dump();
    const QMap<int, QByteArray> labelsBefore = a.view(header);

    a.send(header + ("\n" + line + "\n\n"));
    const QByteArray pushed = header + ('\n' + QByteArray::number(port) + ' ' + label + "\n\n");
    QCOMPARE(a.waitFor(pushed), "ACK\n\n" + pushed);
    QCOMPARE(b.waitFor("\n\n"), pushed); // at once, to every client

    // A client connecting now sees that one label changed, and the window that one name.
    Client later(rig.port);
    later.dump();
    QMap<int, QByteArray> expected = labelsBefore;
    expected.insert(port, label);
    QCOMPARE(later.view(header), expected);
    QStringList windowExpected = windowBefore;
    windowExpected[inputs ? port + 1 : 9 + port] = windowName;
    QCOMPARE(windowNames(rig.dir), windowExpected);
}

void TestRouterServer::queriesPingAndMalformedBlocks() {
    Rig rig;
    QVERIFY(rig.start());
    Client a(rig.port);
    a.dump();
    a.send("PING:\n\nVIDEO OUTPUT ROUTING:\n9 0\n\nBOGUS:\n\nINPUT LABELS:\n8 Black\n\n"
           "CONFIGURATION:\n\n");
    QCOMPARE(a.waitFor("false\n\n"), QByteArray("ACK\n\nNAK\n\nNAK\n\nNAK\n\nACK\n\n"
                                                "CONFIGURATION:\nTake Mode: false\n\n"));
    rig.session.takeMode().setEnabled(true);
    QCOMPARE(a.waitFor("\n\n"), QByteArray("CONFIGURATION:\nTake Mode: true\n\n"));
    a.send(QByteArray(5000, 'x') + "\n\nPING:\n\n"); // an over-long line, then life goes on
    QCOMPARE(a.waitFor("ACK\n\n"), QByteArray("NAK\n\nACK\n\n"));
    QVERIFY(rig.line.isEmpty());
    QCOMPARE(a.socket.state(), QAbstractSocket::ConnectedState);
}

void TestRouterServer::clientsBeyondTheLimitAndOutsideTheAllowListAreRefused() {
    Rig rig;
    QVERIFY(rig.start());
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < RouterServer::kMaxClients; ++i) {
        clients.push_back(std::make_unique<Client>(rig.port));
        clients.back()->dump();
    }
    QCOMPARE(rig.session.router().clientCount(), RouterServer::kMaxClients);
    Client extra(rig.port);
    QVERIFY(spinUntil([&] { return extra.socket.state() == QAbstractSocket::UnconnectedState; }));
    QVERIFY(extra.received.isEmpty());
    clients.clear();
    QVERIFY(spinUntil([&] { return rig.session.router().clientCount() == 0; }));

    protocol::PeerAllowList allow;
    QVERIFY(allow.parse(QStringLiteral("10.0.0.0/8, 192.168.1.7")));
    rig.session.router().setAllowList(allow);
    Client outsider(rig.port);
    QVERIFY(
        spinUntil([&] { return outsider.socket.state() == QAbstractSocket::UnconnectedState; }));
    QVERIFY(outsider.received.isEmpty());
    QVERIFY(allow.parse(QStringLiteral("127.0.0.0/8")));
    rig.session.router().setAllowList(allow);
    Client insider(rig.port);
    QVERIFY(insider.dump().startsWith("PROTOCOL PREAMBLE:"));

    // The matrix control server takes the same list: a refused peer's request never reaches
    // the switcher.
    protocol::RelayServer &relay = rig.session.relay();
    relay.setListenAddress(QHostAddress::LocalHost);
    relay.setPort(0);
    QVERIFY(relay.UpdateServerState(true));
    QVERIFY(allow.parse(QStringLiteral("10.0.0.0/8")));
    relay.setAllowList(allow);
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, relay.serverPort());
    refused.write("A01<02!");
    QVERIFY(spinUntil([&] { return refused.state() == QAbstractSocket::UnconnectedState; }));
    relay.setAllowList(protocol::PeerAllowList());
    QTcpSocket accepted;
    accepted.connectToHost(QHostAddress::LocalHost, relay.serverPort());
    accepted.write("A01<03!");
    QVERIFY(spinUntil([&] { return rig.line.contains("A01<03!"); }));
    QCOMPARE(rig.line, QByteArray("A01<03!"));

    QString bad;
    QVERIFY(allow.parse(QStringLiteral("127.0.0.0/8")));
    QVERIFY(!allow.parse(QStringLiteral("127.0.0.1, example.org"), &bad));
    QCOMPARE(bad, QStringLiteral("example.org")); // and the list stays as it was
    QVERIFY(allow.allows(QHostAddress(QStringLiteral("::ffff:127.0.0.9"))));
    QVERIFY(!allow.allows(QHostAddress(QStringLiteral("10.1.2.3"))));
}

void TestRouterServer::clientThatStopsReadingIsDropped() {
    Rig rig;
    QVERIFY(rig.start());
    rig.session.model().ApplyMtrxKind(QStringLiteral("AV-32x32"));
    Client active(rig.port);
    active.dump();
    // A client that takes nothing off its socket once its small buffer is full.
    QTcpSocket stalled;
    stalled.setReadBufferSize(1);
    stalled.connectToHost(QHostAddress::LocalHost, rig.port);
    QVERIFY(spinUntil([&] { return rig.session.router().clientCount() == 2; }));

    // Long labels: every change is a broadcast of 32 kB, far beyond what the system buffers
    // of the stalled connection and the server's own bound take together.
    QByteArray labels = "INPUT LABELS:\n";
    for (int k = 0; k < 32; ++k)
        labels += QByteArray::number(k) + ' ' + QByteArray(1000, char('a' + k % 26)) + '\n';
    labels += '\n';
    int rounds = 0;
    while (rig.session.router().clientCount() == 2 && rounds < 2000) {
        active.send(labels);
        // ACK, then the label block up to its last line.
        active.waitFor("31 " + QByteArray(1000, 'f') + "\n\n");
        ++rounds;
    }
    QCOMPARE(rig.session.router().clientCount(), 1);
    QVERIFY(rounds > 1); // it was dropped for what piled up, not at once
    active.send("PING:\n\n");
    QVERIFY(active.waitFor("ACK\n\n").endsWith("ACK\n\n"));
}

void TestRouterServer::locksAreStoredAndRestored() {
    testsupport::MemoryValueStore store;
    {
        OutputLocks locks;
        locks.attachStore(&store);
        QVERIFY(locks.lock(3, OutputLocks::kStation));
        QVERIFY(locks.lock(5, QStringLiteral("router:10.0.0.7")));
        QVERIFY(!locks.lock(5, OutputLocks::kStation));
        QVERIFY(!locks.unlock(5, OutputLocks::kStation));
    }
    OutputLocks restored;
    restored.attachStore(&store);
    QCOMPARE(restored.lockedOutputs(), QList<int>({3, 5}));
    QCOMPARE(restored.owner(5), QStringLiteral("router:10.0.0.7"));
    QVERIFY(restored.unlock(5, OutputLocks::kStation, true));
    OutputLocks again;
    again.attachStore(&store);
    QCOMPARE(again.lockedOutputs(), QList<int>({3}));
    QCOMPARE(OutputLocks::fromText(QStringLiteral("x=1;0=a;2=;4=station")).keys(), QList<int>({4}));

    const QString id = RouterServer::StoredUniqueId(store);
    QCOMPARE(RouterServer::StoredUniqueId(store), id);

    // The Setup page's values: off and 9990 until stored; a bad port keeps the default.
    QCOMPARE(router::RouterSettings::load(store), router::RouterSettings());
    const router::RouterSettings on{true, 9000, QStringLiteral("10.0.0.0/8, 127.0.0.1")};
    QVERIFY(on.save(store));
    QCOMPARE(router::RouterSettings::load(store), on);
    QCOMPARE(router::RouterSettings::fromText(QStringLiteral("on 70000")).port, quint16(9990));
}

void TestRouterServer::takeModeArmsAndTakesAllAtOnce() {
    Rig rig;
    QVERIFY(rig.start());
    Client a(rig.port);
    a.dump();
    router::TakeMode &take = rig.session.takeMode();
    take.setEnabled(true);
    take.arm(2, 1);
    take.arm(3, 1); // replaces the input armed for output 1
    take.arm(4, 2);
    QVERIFY(take.isArmed(3, 1));
    QVERIFY(!take.isArmed(2, 1));
    QVERIFY(rig.line.isEmpty());
    router::SwitchCrosspoints(rig.session.model(), rig.session.dispatcher(), take.take(), 0);
    QVERIFY(take.armed().isEmpty());
    QVERIFY(rig.lineGot(QByteArray("A\x01\x03\x02\x04#")));
    // What was written is what every view now shows.
    QCOMPARE(a.waitFor("ROUTING:\n0 2\n1 3\n\n"),
             QByteArray("CONFIGURATION:\nTake Mode: true\n\nVIDEO OUTPUT ROUTING:\n0 2\n1 3\n\n"));
    QCOMPARE(rig.session.model().route(1), quint8(3));
    take.arm(1, 1);
    take.setEnabled(false); // leaving take mode disarms
    QVERIFY(take.armed().isEmpty());
}

void TestRouterServer::firstClientSeesTheSwitchersRoutesWithinASecond() {
    // The switcher has routes before the program starts; a client connects as soon as the
    // server listens, maybe before the session has read them back.
    Rig rig;
    rig.sim.simulator().feed("A01<03!A02<05!A03<08!A04<02!");
    QVERIFY(rig.start(false));
    Client c(rig.port);
    const QMap<int, QByteArray> truth{{0, "2"}, {1, "4"}, {2, "7"}, {3, "1"}};
    const bool shown = spinUntil(
        [&] { return c.all.contains("END PRELUDE:\n\n") && c.view(kRouting) == truth; }, 1000);
    QVERIFY2(shown, c.all.constData());
}

void TestRouterServer::lockStaysWithItsAddressAcrossReconnects() {
    Rig rig;
    QVERIFY(rig.start());
    auto panel = std::make_unique<Client>(rig.port, QStringLiteral("127.0.0.2"));
    panel->dump();
    panel->send("VIDEO OUTPUT LOCKS:\n1 O\n\n");
    QCOMPARE(panel->waitFor("LOCKS:\n1 O\n\n"), QByteArray("ACK\n\nVIDEO OUTPUT LOCKS:\n1 O\n\n"));
    panel.reset(); // the panel goes away
    QVERIFY(spinUntil([&] { return rig.session.router().clientCount() == 0; }));

    Client other(rig.port);
    QVERIFY(other.dump().contains("VIDEO OUTPUT LOCKS:\n0 U\n1 L\n2 U\n3 U\n\n"));
    Client back(rig.port, QStringLiteral("127.0.0.2"));
    QVERIFY(back.dump().contains("VIDEO OUTPUT LOCKS:\n0 U\n1 O\n2 U\n3 U\n\n"));
    other.send("VIDEO OUTPUT LOCKS:\n1 U\n\nVIDEO OUTPUT ROUTING:\n1 3\n\n");
    QCOMPARE(other.waitFor("NAK\n\nNAK\n\n"), QByteArray("NAK\n\nNAK\n\n"));

    // The panel, on its new connection, switches the output and releases it.
    back.send("VIDEO OUTPUT ROUTING:\n1 3\n\nVIDEO OUTPUT LOCKS:\n1 U\n\n");
    QCOMPARE(back.waitFor("LOCKS:\n1 U\n\n"), QByteArray("ACK\n\nVIDEO OUTPUT ROUTING:\n1 3\n\n"
                                                         "ACK\n\nVIDEO OUTPUT LOCKS:\n1 U\n\n"));
    QVERIFY(rig.lineGot("A02<04!"));
    QCOMPARE(other.waitFor("LOCKS:\n1 U\n\n"),
             QByteArray("VIDEO OUTPUT ROUTING:\n1 3\n\nVIDEO OUTPUT LOCKS:\n1 U\n\n"));
    QVERIFY(!rig.session.locks().isLocked(2));
}

void TestRouterServer::listenerTakesConnectionsAgainOnceDescriptorsAreFreedElsewhere() {
    QTemporaryDir dir;
    protocol::MatrixModel model;
    model.ApplyMtrxKind(QStringLiteral("VGA-8x4"));
    RecordingCommandSink sink;
    OutputLocks locks;
    router::TakeMode takeMode;
    testsupport::FakeTimers timers;
    RouterServer server(model, sink, locks, takeMode, nullptr, &timers);
    server.setPortNameFiles(dir.filePath(QStringLiteral("in.txt")),
                            dir.filePath(QStringLiteral("out.txt")));
    server.setListenAddress(QHostAddress::LocalHost);
    server.setPort(0);
    QVERIFY(server.setActive(true));
    // Not paused before; the call also lets a sanitizer's type check of the timer be made
    // while it still has descriptors for its own work.
    QVERIFY(!server.isAcceptPaused());

    int fd = -1;
    {
        // Something else in the process holds every descriptor but the one the client takes:
        // the connection waits in the system's queue.
        testsupport::DescriptorSqueeze squeeze(1);
        QVERIFY(squeeze.ok());
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(server.serverPort());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
        QTRY_VERIFY(server.isAcceptPaused());
        QCOMPARE(server.clientCount(), 0);
        // Freed by the other holder; no client of the server comes or goes.
        squeeze.release();
        QCoreApplication::processEvents();
        QCOMPARE(server.clientCount(), 0); // until its retry comes
        timers.advance(RouterServer::kAcceptRetryMs);
    }
    QByteArray received;
    QTRY_VERIFY([&] {
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            received.append(buffer, n);
        return received.endsWith("END PRELUDE:\n\n");
    }());
    QVERIFY(received.startsWith("PROTOCOL PREAMBLE:"));
    QCOMPARE(server.clientCount(), 1);
    QVERIFY(!server.isAcceptPaused());
    // Later connections are taken at once, without another pause.
    Client later(server.serverPort());
    QVERIFY(later.dump().startsWith("PROTOCOL PREAMBLE:"));
    QCOMPARE(server.clientCount(), 2);
    QVERIFY(!server.isAcceptPaused());
    ::close(fd);
}

// Descriptors open in process `pid`.
static int openDescriptors(qint64 pid) {
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                   .size());
}

void TestRouterServer::serveOutOfDescriptorsServesPanelsAgainOnceAFloodLeaves() {
    // matrixctl serve as a service runs it, with a hard limit of 64 descriptors (prlimit execs
    // it in its own process), its relay and router on 127.0.0.1.
    constexpr int kLimit = 64;
    if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty())
        QFAIL("prlimit (util-linux) is not installed");
    simulator::SimulatorPty sim;
    QVERIFY(sim.start());
    QTemporaryDir home;
    quint16 routerPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        routerPort = probe.serverPort();
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    QProcess serve;
    serve.setProcessEnvironment(env);
    serve.setWorkingDirectory(home.path());
    serve.start(QStringLiteral("prlimit"),
                {QStringLiteral("--nofile=%1:%1").arg(kLimit), QStringLiteral(MATRIXCTL_PATH),
                 "serve", "--serial", sim.devicePath(), "--listen", "127.0.0.1", "--port", "0",
                 "--router-port", QString::number(routerPort), "--model", "VGA-8x4", "--id", "A"});
    QVERIFY(serve.waitForStarted(10000));
    QVERIFY(spinUntil([&] { return serve.canReadLine(); }, 10000));
    const quint16 relayPort =
        QString::fromLocal8Bit(serve.readLine()).trimmed().section(QLatin1Char(':'), -1).toUShort();
    QVERIFY(relayPort != 0);

    // A flood of silent connections to the relay takes every descriptor of the process.
    QList<QTcpSocket *> flood;
    for (int i = 0; i < kLimit + 16; ++i) {
        auto *socket = new QTcpSocket(this);
        socket->connectToHost(QHostAddress::LocalHost, relayPort);
        flood.append(socket);
    }
    QVERIFY(spinUntil([&] { return openDescriptors(serve.processId()) >= kLimit; }, 10000));
    // A panel connecting now cannot be taken (it waits in the system's queue) until the flood
    // leaves; then it gets its dump without connecting again.
    Client panel(routerPort);
    QVERIFY(spinUntil([&] { return panel.socket.state() == QAbstractSocket::ConnectedState; }));
    qDeleteAll(flood);
    QVERIFY(panel.dump().startsWith("PROTOCOL PREAMBLE:"));
    Client later(routerPort);
    QVERIFY(later.dump().startsWith("PROTOCOL PREAMBLE:"));

    ::kill(static_cast<pid_t>(serve.processId()), SIGTERM);
    QVERIFY(serve.waitForFinished(10000));
}

QTEST_MAIN(TestRouterServer)
#include "tst_routerserver.moc"
