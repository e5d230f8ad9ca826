#include "presets/switchbypreset.h"
#include "session/matrixsession.h"
#include "protocol/qtserialport.h"
#include "protocol/relayserver.h"
#include "router/outputlocks.h"
#include "router/portnamefile.h"
#include "router/routecommands.h"
#include "router/routerserver.h"
#include "router/routersettings.h"
#include "router/takemode.h"
#include "settings/systemdata.h"
#include "simulator/simulatorpty.h"
#include "support/faketcpclient.h"
#include "support/memoryvaluestore.h"
#include "support/spinuntil.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using router::OutputLocks;
using router::RouterServer;
using testsupport::spinUntil;

namespace {

// A router client on 127.0.0.1 that collects what the server sends.
struct Client {
    QTcpSocket socket;
    QByteArray received;

    explicit Client(quint16 port) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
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
};

// The switcher on a pseudo-terminal behind a session in serial mode; the router server listens
// on a free port of 127.0.0.1 with its port-name files in a temporary folder. VGA-8x4, 'A'.
struct Rig {
    QTemporaryDir dir;
    simulator::SimulatorPty sim{QStringLiteral("VGA-8x4"), QLatin1Char('A')};
    settings::SystemData data;
    protocol::QtSerialPort comm;
    testsupport::FakeTcpClient tcp;
    session::MatrixSession session{data, comm, tcp};
    QByteArray line; // bytes that reached the switcher
    quint16 port = 0;

    bool start() {
        if (!sim.start())
            return false;
        QObject::connect(&sim, &simulator::SimulatorPty::bytesReceived,
                         [this](const QByteArray &b) { line += b; });
        data.UseRS232 = true;
        if (!session.dispatcher().OpenPort(sim.devicePath(), 9600))
            return false;
        session.model().ApplyMtrxKind(QStringLiteral("VGA-8x4"));
        session.model().setDeviceId(QStringLiteral("A"));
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
        QCoreApplication::processEvents(); // the shape report of ApplyMtrxKind
        return true;
    }
    // Waits until the switcher line has received `bytes` (and takes them off).
    bool lineGot(const QByteArray &bytes) {
        const bool ok = spinUntil([&] { return line.contains(bytes); });
        if (ok)
            line.remove(0, line.indexOf(bytes) + bytes.size());
        return ok;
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
    void lockStopsOtherClientsAndPresetPairs();
    void labelChangesAreWrittenAndBroadcast();
    void queriesPingAndMalformedBlocks();
    void clientsBeyondTheLimitAndOutsideTheAllowListAreRefused();
    void clientThatStopsReadingIsDropped();
    void locksAreStoredAndRestored();
    void takeModeArmsAndTakesAllAtOnce();
};

void TestRouterServer::newClientGetsTheStatusDump() {
    Rig rig;
    QVERIFY(rig.start());
    QFile in(rig.dir.filePath(QStringLiteral("in.txt")));
    QVERIFY(in.open(QIODevice::WriteOnly));
    in.write("// names\nnothing\nCam 1\nCam 2\n");
    in.close();
    protocol::MatrixModel &m = rig.session.model();
    m.setRoute(1, 3);
    m.setRoute(2, 0); // no input: no line for protocol output 1
    m.setRoute(3, 8);
    m.setRoute(4, 1);
    rig.session.locks().lock(4, OutputLocks::kStation);
    QCoreApplication::processEvents();

    Client c(rig.port);
    QCOMPARE(c.dump(), QByteArray("PROTOCOL PREAMBLE:\nVersion: 2.8\n\n"
                                  "VIDEOHUB DEVICE:\nDevice present: true\n"
                                  "Model name: VuduDoro VGA-8x4\nFriendly name: Test\n"
                                  "Unique ID: 00112233AABB\nVideo inputs: 8\n"
                                  "Video processing units: 0\nVideo outputs: 4\n"
                                  "Video monitoring outputs: 0\nSerial ports: 0\n\n"
                                  "INPUT LABELS:\n0 Cam 1\n1 Cam 2\n2 Input 3\n3 Input 4\n"
                                  "4 Input 5\n5 Input 6\n6 Input 7\n7 Input 8\n\n"
                                  "OUTPUT LABELS:\n0 Output 1\n1 Output 2\n2 Output 3\n"
                                  "3 Output 4\n\n"
                                  "VIDEO OUTPUT LOCKS:\n0 U\n1 U\n2 U\n3 L\n\n"
                                  "VIDEO OUTPUT ROUTING:\n0 2\n2 7\n3 0\n\n"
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
    // A click on the crosspoint panel writes the routing state without announcing it whole.
    rig.session.model().setRoute(3, 6);
    QCOMPARE(a.waitFor("\n\n"), QByteArray("VIDEO OUTPUT ROUTING:\n2 5\n\n"));
    // A status reply of the switcher: routes set behind our back come in with it.
    protocol::Dispatcher &d = rig.session.dispatcher();
    d.SendCommand(QStringLiteral("A01<02!"), false);
    d.SendCommand(QStringLiteral("A02<04!"), false);
    QTRY_COMPARE(rig.sim.simulator().video(2), 4);
    d.SendCommand(QStringLiteral("*!"), false);
    QCOMPARE(a.waitFor("\n\n"), QByteArray("VIDEO OUTPUT ROUTING:\n0 1\n1 3\n\n"));
    // A second, equal reply tells nothing new.
    d.SendCommand(QStringLiteral("*!"), false);
    QTRY_VERIFY(rig.session.log().received().size() == 2);
    a.send("PING:\n\n");
    QCOMPARE(a.waitFor("\n\n"), QByteArray("ACK\n\n"));
}

void TestRouterServer::lockStopsOtherClientsAndPresetPairs() {
    Rig rig;
    QVERIFY(rig.start());
    Client a(rig.port), b(rig.port);
    a.dump();
    b.dump();
    a.send("VIDEO OUTPUT LOCKS:\n1 O\n\n");
    QCOMPARE(a.waitFor("LOCKS:\n1 O\n\n"), QByteArray("ACK\n\nVIDEO OUTPUT LOCKS:\n1 O\n\n"));
    QCOMPARE(b.waitFor("\n\n"), QByteArray("VIDEO OUTPUT LOCKS:\n1 L\n\n"));
    QVERIFY(rig.session.locks().isLocked(2));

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
             QByteArray("VIDEO OUTPUT ROUTING:\n1 2\n\nACK\n\nVIDEO OUTPUT LOCKS:\n1 U\n\n"));
    QCOMPARE(a.waitFor("LOCKS:\n1 U\n\n").right(25), QByteArray("VIDEO OUTPUT LOCKS:\n1 U\n\n"));
    QVERIFY(!rig.session.locks().isLocked(2));

    // This station's lock: router clients see 'L' and cannot unlock it.
    rig.session.locks().lock(3, OutputLocks::kStation);
    QCOMPARE(a.waitFor("\n\n"), QByteArray("VIDEO OUTPUT LOCKS:\n2 L\n\n"));
    a.send("VIDEO OUTPUT LOCKS:\n2 U\n\n");
    QCOMPARE(a.waitFor("\n\n"), QByteArray("NAK\n\n"));
}

void TestRouterServer::labelChangesAreWrittenAndBroadcast() {
    Rig rig;
    QVERIFY(rig.start());
    Client a(rig.port), b(rig.port);
    a.dump();
    b.dump();
    a.send("INPUT LABELS:\n1 Kamera \xC3\xBC\n\nOUTPUT LABELS:\n3 Beamer\n\n");
    QCOMPARE(a.waitFor("Beamer\n\n"), QByteArray("ACK\n\nINPUT LABELS:\n1 Kamera \xC3\xBC\n\n"
                                                 "ACK\n\nOUTPUT LABELS:\n3 Beamer\n\n"));
    QCOMPARE(b.waitFor("Beamer\n\n"),
             QByteArray("INPUT LABELS:\n1 Kamera \xC3\xBC\n\nOUTPUT LABELS:\n3 Beamer\n\n"));
    const QStringList in = router::ReadPortNameFile(rig.dir.filePath(QStringLiteral("in.txt")));
    QCOMPARE(in, QStringList({"0", "1", QStringLiteral("Kamera ü")})); // line 2 names input 2
    const QStringList out = router::ReadPortNameFile(rig.dir.filePath(QStringLiteral("out.txt")));
    QCOMPARE(out, QStringList({"1", "2", "3", "Beamer"}));
    b.send("OUTPUT LABELS:\n\n");
    QCOMPARE(b.waitFor("Beamer\n\n"),
             QByteArray("ACK\n\nOUTPUT LABELS:\n0 1\n1 2\n2 3\n3 Beamer\n\n"));
}

void TestRouterServer::queriesPingAndMalformedBlocks() {
    Rig rig;
    QVERIFY(rig.start());
    Client a(rig.port);
    a.dump();
    a.send("PING:\n\nVIDEO OUTPUT ROUTING:\n9 0\n\nBOGUS:\n\nCONFIGURATION:\n\n");
    QCOMPARE(a.waitFor("false\n\n"), QByteArray("ACK\n\nNAK\n\nNAK\n\nACK\n\n"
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
        QVERIFY(locks.lock(5, QStringLiteral("router:abc-1")));
        QVERIFY(!locks.lock(5, OutputLocks::kStation));
        QVERIFY(!locks.unlock(5, OutputLocks::kStation));
    }
    OutputLocks restored;
    restored.attachStore(&store);
    QCOMPARE(restored.lockedOutputs(), QList<int>({3, 5}));
    QCOMPARE(restored.owner(5), QStringLiteral("router:abc-1"));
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
    take.arm(1, 1);
    take.setEnabled(false); // leaving take mode disarms
    QVERIFY(take.armed().isEmpty());
}

QTEST_MAIN(TestRouterServer)
#include "tst_routerserver.moc"
