#include "protocol/matrixsession.h"
#include "protocol/relayserver.h"
#include "settings/systemdata.h"
#include "support/fakeserialport.h"
#include "support/faketcpclient.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <memory>

using protocol::MatrixSession;
using protocol::RelayServer;
using testsupport::FakeSerialPort;
using testsupport::FakeTcpClient;

namespace {

QElapsedTimer g_clock; // one clock for the finishing times of all clients

// A client on 127.0.0.1 driven by the event loop (the server shares this thread): it connects,
// sends its request (unless silent) and collects everything until the server closes.
class Client : public QObject {
public:
    Client(quint16 port, const QByteArray &request, bool silent = false) {
        connect(&socket, &QTcpSocket::connected, this, [this, request, silent] {
            if (!silent)
                socket.write(request);
        });
        connect(&socket, &QTcpSocket::readyRead, this, [this] { reply += socket.readAll(); });
        connect(&socket, &QTcpSocket::disconnected, this, [this] {
            reply += socket.readAll();
            done = true;
            finishedAt = g_clock.elapsed();
        });
        if (!g_clock.isValid())
            g_clock.start();
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    QTcpSocket socket;
    QByteArray reply;
    bool done = false;
    qint64 finishedAt = -1;
};

// Spins the event loop until every client is done or `msecs` pass.
bool waitAll(const std::vector<std::unique_ptr<Client>> &clients, int msecs = 10000) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        bool all = true;
        for (const auto &c : clients)
            all = all && c->done;
        if (all)
            return true;
        if (t.elapsed() > msecs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

QByteArray exchange(quint16 port, const QByteArray &request) {
    std::vector<std::unique_ptr<Client>> one;
    one.push_back(std::make_unique<Client>(port, request));
    if (!waitAll(one))
        return "<no answer>";
    return one.front()->reply;
}

// The server side: a session in serial mode over a fake port, listening on a free port of
// 127.0.0.1; model VGA-8x4, address 'A'.
struct Rig {
    settings::SystemData data;
    FakeSerialPort comm;
    FakeTcpClient tcp;
    MatrixSession session{data, comm, tcp};
    quint16 port = 0;

    Rig() {
        data.UseRS232 = true;
        session.dispatcher().OpenComm(0, 9600);
        session.model().ApplyMtrxKind(QStringLiteral("VGA-8x4"));
        session.model().setDeviceId(QStringLiteral("A"));
        RelayServer &relay = session.relay();
        relay.setListenAddress(QHostAddress::LocalHost);
        relay.setPort(0);
        if (relay.UpdateServerState(true))
            port = relay.serverPort();
    }
};

} // namespace

class TestRelayServer : public QObject {
    Q_OBJECT
private slots:
    void repliesByRequestKind_data();
    void repliesByRequestKind();
    void everyRequestIsForwardedBeforeTheReplyIsBuilt();
    void zeroBytesAreForwardedKindUpToTheFirst();
    void requestsAreCutAt8192Bytes_data();
    void requestsAreCutAt8192Bytes();
    void manyConcurrentClientsAreAllServedWithoutInterleaving();
    void silentClientsCountAsEmptyRequestsAndHoldAtMostTenSlots();
    void peerClosingWithoutDataIsAnEmptyRequest();
    void listenerFollowsTheRequestedState();
};

void TestRelayServer::repliesByRequestKind_data() {
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("lastReply");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("status, two digits per output")
        << "A"
        << "" << QByteArray("*!") << QByteArray("A:01030012");
    QTest::newRow("status, whole untrimmed address")
        << " B "
        << "" << QByteArray("*!") << QByteArray(" B :01030012");
    QTest::newRow("model") << "*"
                           << "" << QByteArray("*?!") << QByteArray("*:VGA-8x4");
    QTest::newRow("command before anything received")
        << "A"
        << "" << QByteArray("*01<02!") << QByteArray();
    QTest::newRow("command gets the last reply")
        << "A"
        << "A:VGA-8x4" << QByteArray("*01<02!") << QByteArray("A:VGA-8x4");
    QTest::newRow("trailing blank makes a command")
        << "A"
        << "X:last" << QByteArray("*! ") << QByteArray("X:last");
    QTest::newRow("leading blank makes a command")
        << "A"
        << "X:last" << QByteArray(" *?!") << QByteArray("X:last");
}

void TestRelayServer::repliesByRequestKind() {
    QFETCH(QString, deviceId);
    QFETCH(QString, lastReply);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    Rig rig;
    QVERIFY(rig.port != 0);
    auto &model = rig.session.model();
    model.setDeviceId(deviceId);
    model.setRoute(1, 1);
    model.setRoute(2, 3);
    model.setRoute(3, 0);
    model.setRoute(4, 12);
    model.setRoute(5, 77); // audio plane: not in the reply
    model.setLastReply(lastReply);
    QCOMPARE(exchange(rig.port, request), reply);
    QCOMPARE(rig.comm.written(), request);
}

void TestRelayServer::everyRequestIsForwardedBeforeTheReplyIsBuilt() {
    Rig rig;
    QVERIFY(rig.port != 0);
    // A switcher that answers at once: the answer is in the state before the reply is built.
    rig.comm.onWrite = [&](const QByteArray &bytes) {
        if (bytes == "*!")
            rig.comm.feed("A:05060708");
        else
            rig.comm.feed("answer to " + bytes);
    };
    QCOMPARE(exchange(rig.port, "*!"), QByteArray("A:05060708"));
    QCOMPARE(exchange(rig.port, "*02<03!"), QByteArray("answer to *02<03!"));
    // A relayed command is not in the server's sent log; the answers are in its received log.
    QVERIFY(rig.session.log().sent().isEmpty());
    QCOMPARE(rig.session.log().received(), (QStringList{"A:05060708", "answer to *02<03!"}));

    // 105 routed to output 1 shows as its last two digits.
    rig.comm.onWrite = nullptr;
    rig.session.model().setRoute(1, 105);
    QCOMPARE(exchange(rig.port, "*!").left(4), QByteArray("A:05"));
}

void TestRelayServer::zeroBytesAreForwardedKindUpToTheFirst() {
    Rig rig;
    QVERIFY(rig.port != 0);
    rig.session.model().setLastReply(QStringLiteral("L"));
    const QByteArray multi("A\x01\x00\x02\x03#", 6);
    QCOMPARE(exchange(rig.port, multi), QByteArray("L"));
    QCOMPARE(rig.comm.written(), multi);

    const QByteArray status("*!\x00junk", 7);
    QCOMPARE(exchange(rig.port, status), QByteArray("A:00000000"));
    QCOMPARE(rig.comm.written(), multi + status);
}

void TestRelayServer::requestsAreCutAt8192Bytes_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("forwarded");
    QTest::newRow("4097") << 4097 << 4097;
    QTest::newRow("8192") << 8192 << 8192;
    QTest::newRow("20000") << 20000 << 8192;
}

void TestRelayServer::requestsAreCutAt8192Bytes() {
    QFETCH(int, size);
    QFETCH(int, forwarded);
    Rig rig;
    QVERIFY(rig.port != 0);
    rig.session.model().setLastReply(QStringLiteral("L"));
    QByteArray request(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        request[i] = static_cast<char>('a' + i % 26);
    QCOMPARE(exchange(rig.port, request), QByteArray("L"));
    QCOMPARE(rig.comm.written(), request.left(forwarded));
    for (const QByteArray &w : rig.comm.writes())
        QVERIFY(w.size() <= 4096);
}

void TestRelayServer::manyConcurrentClientsAreAllServedWithoutInterleaving() {
    Rig rig;
    QVERIFY(rig.port != 0);
    int most = 0;
    connect(&rig.session.relay(), &RelayServer::requestHandled, this,
            [&] { most = qMax(most, rig.session.relay().inService() + 1); });
    std::vector<std::unique_ptr<Client>> clients;
    QSet<QByteArray> requests;
    for (int i = 0; i < 30; ++i) {
        // Each request long enough to need two serial writes.
        const QByteArray request =
            QByteArray(5000, static_cast<char>('A' + i % 26)) + QByteArray::number(i) + '!';
        requests.insert(request);
        clients.push_back(std::make_unique<Client>(rig.port, request));
    }
    QVERIFY(waitAll(clients, 20000));
    QVERIFY(most <= RelayServer::kMaxInService);
    // The serial stream is the requests one after another, each whole.
    QByteArray stream = rig.comm.written();
    QSet<QByteArray> seen;
    while (!stream.isEmpty()) {
        const qsizetype end = stream.indexOf('!');
        QVERIFY(end > 0);
        seen.insert(stream.left(end + 1));
        stream.remove(0, end + 1);
    }
    QCOMPARE(seen, requests);
}

void TestRelayServer::silentClientsCountAsEmptyRequestsAndHoldAtMostTenSlots() {
    Rig rig;
    QVERIFY(rig.port != 0);
    RelayServer &relay = rig.session.relay();
    // Long enough that no silent client expires while the others are still connecting on a
    // loaded machine; the test then waits this long once for the silent ones to be served.
    relay.setSilenceTimeout(3000);
    rig.session.model().setLastReply(QStringLiteral("L"));
    int most = 0;
    connect(&relay, &RelayServer::requestHandled, this,
            [&] { most = qMax(most, relay.inService() + 1); });
    // Ten silent clients fill every slot (one after another: the listen backlog is short).
    std::vector<std::unique_ptr<Client>> silent;
    for (int i = 0; i < 10; ++i) {
        silent.push_back(std::make_unique<Client>(rig.port, QByteArray(), true));
        QTRY_COMPARE_WITH_TIMEOUT(relay.inService(), i + 1, 5000);
    }
    // Two more silent ones and a talker wait for a slot.
    std::vector<std::unique_ptr<Client>> waiting;
    for (int i = 0; i < 2; ++i) {
        waiting.push_back(std::make_unique<Client>(rig.port, QByteArray(), true));
        QTRY_VERIFY_WITH_TIMEOUT(waiting.back()->socket.state() == QAbstractSocket::ConnectedState,
                                 5000);
    }
    std::vector<std::unique_ptr<Client>> talker;
    talker.push_back(std::make_unique<Client>(rig.port, "*?!"));
    QSignalSpy written(&talker.front()->socket, &QTcpSocket::bytesWritten);
    QVERIFY(written.wait(5000));
    QCoreApplication::processEvents();
    QCOMPARE(relay.inService(), 10);
    QVERIFY(!talker.front()->done);

    QVERIFY(waitAll(talker));
    QVERIFY(waitAll(silent));
    QVERIFY(waitAll(waiting));
    QCOMPARE(talker.front()->reply, QByteArray("A:VGA-8x4"));
    // The talker queued behind the two waiting clients: three slots had to free up for it.
    int before = 0;
    for (const auto &c : silent) {
        QCOMPARE(c->reply, QByteArray("L"));
        before += c->finishedAt <= talker.front()->finishedAt ? 1 : 0;
    }
    QVERIFY2(before >= 3, qPrintable(QString::number(before)));
    for (const auto &c : waiting)
        QCOMPARE(c->reply, QByteArray("L"));
    QVERIFY(most <= RelayServer::kMaxInService);
    // Silent connections forward nothing.
    QCOMPARE(rig.comm.written(), QByteArray("*?!"));
}

void TestRelayServer::peerClosingWithoutDataIsAnEmptyRequest() {
    Rig rig;
    QVERIFY(rig.port != 0);
    QSignalSpy handled(&rig.session.relay(), &RelayServer::requestHandled);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, rig.port);
    QVERIFY(socket.waitForConnected(5000));
    socket.close();
    QVERIFY(handled.wait(5000));
    QCOMPARE(handled.at(0).at(1).toByteArray(), QByteArray());
    QVERIFY(rig.comm.writes().isEmpty());
}

void TestRelayServer::listenerFollowsTheRequestedState() {
    Rig rig;
    RelayServer &relay = rig.session.relay();
    QVERIFY(relay.isListening());
    QVERIFY(relay.UpdateServerState(true)); // again: nothing changes
    QCOMPARE(relay.serverPort(), rig.port);

    // A second server cannot take the same port: it stays off, silently.
    Rig other;
    other.session.relay().UpdateServerState(false);
    other.session.relay().setPort(rig.port);
    QVERIFY(!other.session.relay().UpdateServerState(true));
    QVERIFY(!other.session.relay().isListening());

    QVERIFY(!relay.UpdateServerState(false));
    QVERIFY(!relay.isListening());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, rig.port);
    QVERIFY(!socket.waitForConnected(3000));
    // Switched on again it answers.
    relay.setPort(rig.port);
    QVERIFY(relay.UpdateServerState(true));
    QCOMPARE(exchange(rig.port, "*?!"), QByteArray("A:VGA-8x4"));
}

QTEST_MAIN(TestRelayServer)
#include "tst_relayserver.moc"
