#include "protocol/qtserialport.h"
#include "protocol/relayserver.h"
#include "session/matrixsession.h"
#include "session/readback.h"
#include "settings/systemdata.h"
#include "simulator/simulatorpty.h"
#include "support/descriptorsqueeze.h"
#include "support/fakeserialport.h"
#include "support/faketcpclient.h"
#include "support/faketimers.h"
#include "util/descriptorlimit.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using protocol::RelayServer;
using session::MatrixSession;
using testsupport::FakeSerialPort;
using testsupport::FakeTcpClient;
using testsupport::FakeTimers;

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
            if (socket.isOpen())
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

// A blocking socket connected to 127.0.0.1:port; -1 when the connection fails.
int connectTo(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Sends `request`, shuts down the sending side and reads until the server closes, running the
// event loop meanwhile (the server shares this thread). "<no answer>" after `msecs`.
QByteArray halfCloseExchange(quint16 port, const QByteArray &request, int msecs = 10000) {
    const int fd = connectTo(port);
    if (fd < 0)
        return "<no connection>";
    ::send(fd, request.constData(), request.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    QByteArray reply;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < msecs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            reply.append(buffer, n);
        } else if (n == 0) {
            ::close(fd);
            return reply;
        }
    }
    ::close(fd);
    return "<no answer>";
}

// Clients that each connect, send one request and close at once, from `threads` threads at
// the same time (a burst, as scripts and control systems send).
class SendAndCloseBurst {
public:
    SendAndCloseBurst(quint16 port, const QList<QByteArray> &requests, int threads = 4) {
        for (int t = 0; t < threads; ++t)
            m_threads.emplace_back([this, port, requests, t, threads] {
                for (qsizetype i = t; i < requests.size(); i += threads) {
                    const int fd = connectTo(port);
                    if (fd < 0) {
                        ++failed;
                        continue;
                    }
                    const QByteArray &r = requests.at(i);
                    if (::send(fd, r.constData(), r.size(), MSG_NOSIGNAL) != r.size())
                        ++failed;
                    ::close(fd);
                    ++sent;
                }
            });
    }
    ~SendAndCloseBurst() { join(); }
    void join() {
        for (auto &t : m_threads)
            if (t.joinable())
                t.join();
    }
    std::atomic<int> sent{0};
    std::atomic<int> failed{0};

private:
    std::vector<std::thread> m_threads;
};

// The requests "A<nnn><NN!" (unique per index), and whether `stream` holds each of them whole,
// once, with nothing else.
QList<QByteArray> numberedCommands(int count) {
    QList<QByteArray> commands;
    for (int i = 0; i < count; ++i)
        commands << QByteArray("A") + QByteArray::number(1000 + i) + "<" +
                        QByteArray::number(10 + i % 90) + "!";
    return commands;
}

bool holdsEachOnce(QByteArray stream, const QList<QByteArray> &commands, QString *why) {
    QMultiHash<QByteArray, int> seen;
    while (!stream.isEmpty()) {
        const qsizetype end = stream.indexOf('!');
        if (end < 0) {
            *why = QStringLiteral("unterminated rest: ") + QString::fromLatin1(stream);
            return false;
        }
        seen.insert(stream.left(end + 1), 0);
        stream.remove(0, end + 1);
    }
    for (const QByteArray &c : commands)
        if (seen.count(c) != 1) {
            *why = QStringLiteral("%1 arrived %2 times")
                       .arg(QString::fromLatin1(c))
                       .arg(seen.count(c));
            return false;
        }
    if (seen.size() != commands.size()) {
        *why = QStringLiteral("%1 pieces for %2 commands").arg(seen.size()).arg(commands.size());
        return false;
    }
    return true;
}

QByteArray exchange(quint16 port, const QByteArray &request) {
    std::vector<std::unique_ptr<Client>> one;
    one.push_back(std::make_unique<Client>(port, request));
    if (!waitAll(one))
        return "<no answer>";
    return one.front()->reply;
}

// A status query to a switcher that does not answer: once the server waits for the answer,
// its time runs out.
QByteArray silentStatusExchange(quint16 port, const QByteArray &request, RelayServer &relay,
                                FakeTimers &timers) {
    std::vector<std::unique_ptr<Client>> one;
    one.push_back(std::make_unique<Client>(port, request));
    QElapsedTimer t;
    t.start();
    while (relay.awaitingStatus() == 0 && !one.front()->done && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    timers.advance(RelayServer::kStatusWaitMs);
    if (!waitAll(one))
        return "<no answer>";
    return one.front()->reply;
}

// The server side: a session in serial mode over a fake port, listening on a free port of
// 127.0.0.1; model VGA-8x4, address 'A'. The read-back of the opened port is answered, and
// the line and the logs start empty.
struct Rig {
    settings::SystemData data;
    FakeSerialPort comm;
    FakeTcpClient tcp;
    FakeTimers timers;
    MatrixSession session{data, comm, tcp, nullptr, &timers};
    quint16 port = 0;

    Rig() {
        data.UseRS232 = true;
        session.model().ApplyMtrxKind(QStringLiteral("VGA-8x4"));
        session.model().setDeviceId(QStringLiteral("A"));
        session.dispatcher().OpenComm(0, 9600);
        timers.advance(session::ReadBack::kCoalesceMs);
        comm.feed("A:0000000000000000");
        comm.clearWrites();
        session.log().clearSent();
        session.log().clearReceived();
        session.model().setLastReply(QString());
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
    void statusOfASilentSwitcherIsTheKnownRoutingOfBothPlanes_data();
    void statusOfASilentSwitcherIsTheKnownRoutingOfBothPlanes();
    void everyRequestIsForwardedBeforeTheReplyIsBuilt();
    void requestsWhileThePortIsLostWaitForItOrGetNoReply_data();
    void requestsWhileThePortIsLostWaitForItOrGetNoReply();
    void zeroBytesAreForwardedKindUpToTheFirst();
    void requestsAreCutAt8192Bytes_data();
    void requestsAreCutAt8192Bytes();
    void manyConcurrentClientsAreAllServedWithoutInterleaving();
    void silentClientsCountAsEmptyRequestsAndHoldAtMostTenSlots();
    void requestBehindTenSilentClientsIsServedAtOnce_data();
    void requestBehindTenSilentClientsIsServedAtOnce();
    void connectionClosedWhileWaitingFreesItsPlaceAtOnce();
    void burstOfSendAndCloseClientsArrivesIntactOnThePseudoTerminal();
    void serialLineThatStopsDrainingHoldsBackAndLosesNothing();
    void resettingClientsAmongSilentOnesLeaveNoNotifierBehind();
    void peerClosingWithoutDataIsAnEmptyRequest();
    void listenerFollowsTheRequestedState();
    void listenerTakesConnectionsAgainOnceDescriptorsAreFreedElsewhere();
    void ownQueueIsBoundedAndTheRestWaitInTheSystemsQueue();
};

void TestRelayServer::repliesByRequestKind_data() {
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("lastReply");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");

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
    model.setRoute(5, 77);
    model.setLastReply(lastReply);
    QCOMPARE(exchange(rig.port, request), reply);
    QCOMPARE(rig.comm.written(), request);
}

void TestRelayServer::statusOfASilentSwitcherIsTheKnownRoutingOfBothPlanes_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("two digits per output, video then audio")
        << "VGA-8x4"
        << "A" << QByteArray("A:0103001207000000");
    QTest::newRow("whole untrimmed address") << "VGA-8x4"
                                             << " B " << QByteArray(" B :0103001207000000");
    QTest::newRow("three digits from 100 ports on") << "VGA-128x2"
                                                    << "A" << QByteArray("A:t001003007000");
}

void TestRelayServer::statusOfASilentSwitcherIsTheKnownRoutingOfBothPlanes() {
    QFETCH(QString, model);
    QFETCH(QString, deviceId);
    QFETCH(QByteArray, reply);
    Rig rig;
    QVERIFY(rig.port != 0);
    auto &m = rig.session.model();
    m.ApplyMtrxKind(model);
    m.setDeviceId(deviceId);
    const int outputs = m.outPorts();
    const int video[] = {1, 3, 0, 12};
    for (int o = 1; o <= outputs; ++o)
        m.setRoute(o, static_cast<quint8>(video[o - 1]));
    m.setRoute(outputs + 1, 7); // an audio-only route shows
    QCOMPARE(silentStatusExchange(rig.port, "*!", rig.session.relay(), rig.timers), reply);
    QCOMPARE(rig.comm.written(), QByteArray("*!"));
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
}

void TestRelayServer::requestsWhileThePortIsLostWaitForItOrGetNoReply_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("portReturns");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("command, port back in time") << QByteArray("A01<07!") << true << QByteArray("L");
    QTest::newRow("status, port back in time")
        << QByteArray("*!") << true << QByteArray("A:0700000007000000");
    QTest::newRow("command, port stays away") << QByteArray("A01<07!") << false << QByteArray();
    QTest::newRow("status, port stays away") << QByteArray("*!") << false << QByteArray();
}

void TestRelayServer::requestsWhileThePortIsLostWaitForItOrGetNoReply() {
    QFETCH(QByteArray, request);
    QFETCH(bool, portReturns);
    QFETCH(QByteArray, reply);
    Rig rig;
    QVERIFY(rig.port != 0);
    RelayServer &relay = rig.session.relay();
    rig.session.model().setLastReply(QStringLiteral("L"));
    rig.session.model().setRoute(1, 7);
    rig.session.model().setRoute(5, 7);
    rig.comm.startResult = -1;
    rig.comm.lose();
    QVERIFY(!rig.session.model().linkUp());

    QSignalSpy handled(&relay, &RelayServer::requestHandled);
    std::vector<std::unique_ptr<Client>> one;
    one.push_back(std::make_unique<Client>(rig.port, request));
    QTRY_COMPARE_WITH_TIMEOUT(relay.heldForPort(), 1, 5000);
    // The first attempt to reopen the port fails: the request still waits.
    rig.timers.advance(protocol::Dispatcher::kReopenMs);
    QVERIFY(rig.comm.writes().isEmpty());
    QCoreApplication::processEvents();
    QVERIFY(!one.front()->done);
    if (portReturns) {
        // The next attempt finds the port again, within the hold: the request goes out now.
        rig.comm.startResult = 1;
        rig.timers.advance(protocol::Dispatcher::kReopenMs);
        QVERIFY(rig.session.model().linkUp());
        QCOMPARE(relay.heldForPort(), 0);
        QVERIFY(rig.comm.written().contains(request));
        if (request == "*!")
            rig.timers.advance(RelayServer::kStatusWaitMs);
    } else {
        rig.timers.advance(RelayServer::kHoldMs - protocol::Dispatcher::kReopenMs);
        QVERIFY(rig.comm.writes().isEmpty());
    }
    QVERIFY(waitAll(one));
    QCOMPARE(one.front()->reply, reply);
    // Nothing is reported as handled that was never sent.
    QCOMPARE(handled.count(), portReturns ? 1 : 0);
}

void TestRelayServer::zeroBytesAreForwardedKindUpToTheFirst() {
    Rig rig;
    QVERIFY(rig.port != 0);
    rig.session.model().setLastReply(QStringLiteral("L"));
    const QByteArray multi("A\x01\x00\x02\x03#", 6);
    QCOMPARE(exchange(rig.port, multi), QByteArray("L"));
    QCOMPARE(rig.comm.written(), multi);

    // The relayed multi-switch reached the model: output 1 off, output 2 on input 3, both planes.
    const QByteArray status("*!\x00junk", 7);
    QCOMPARE(silentStatusExchange(rig.port, status, rig.session.relay(), rig.timers),
             QByteArray("A:0003000000030000"));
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

// Opens `n` silent connections and waits until the server holds them all.
static void fillSlots(Rig &rig, int n, std::vector<std::unique_ptr<Client>> &silent) {
    const int before = rig.session.relay().openConnections();
    for (int i = 0; i < n; ++i)
        silent.push_back(std::make_unique<Client>(rig.port, QByteArray(), true));
    QTRY_COMPARE_WITH_TIMEOUT(rig.session.relay().openConnections(), before + n, 5000);
}

void TestRelayServer::silentClientsCountAsEmptyRequestsAndHoldAtMostTenSlots() {
    Rig rig;
    QVERIFY(rig.port != 0);
    RelayServer &relay = rig.session.relay();
    rig.session.model().setLastReply(QStringLiteral("L"));
    // Twelve silent clients: ten in service, two waiting for a place.
    std::vector<std::unique_ptr<Client>> silent;
    const int timersBefore = rig.timers.activeCount();
    fillSlots(rig, 12, silent);
    QCOMPARE(relay.inService(), 10);
    QCOMPARE(relay.waiting(), 2);
    QCOMPARE(rig.timers.activeCount(), timersBefore + 10);

    // The silence limit passes for the first ten: empty requests, answered with the last reply;
    // the two waiting ones take their places and their own limit starts now.
    rig.timers.advance(RelayServer::kSilenceMs);
    QTRY_COMPARE_WITH_TIMEOUT(relay.inService(), 2, 5000);
    QCOMPARE(relay.waiting(), 0);
    rig.timers.advance(RelayServer::kSilenceMs - 1);
    QCOMPARE(relay.inService(), 2);
    rig.timers.advance(1);
    QCOMPARE(relay.inService(), 0);
    QVERIFY(waitAll(silent));
    for (const auto &c : silent)
        QCOMPARE(c->reply, QByteArray("L"));
    // Silent connections forward nothing.
    QVERIFY(rig.comm.writes().isEmpty());
}

void TestRelayServer::requestBehindTenSilentClientsIsServedAtOnce_data() {
    QTest::addColumn<bool>("halfClose");
    QTest::newRow("client keeps its side open") << false;
    QTest::newRow("client shuts down its sending side") << true;
}

void TestRelayServer::requestBehindTenSilentClientsIsServedAtOnce() {
    QFETCH(bool, halfClose);
    Rig rig;
    QVERIFY(rig.port != 0);
    RelayServer &relay = rig.session.relay();
    const qint64 start = rig.timers.now();
    std::vector<std::unique_ptr<Client>> silent;
    fillSlots(rig, 10, silent);
    QCOMPARE(relay.inService(), 10);
    // No timer runs out: the request is answered while the ten still hold their places.
    if (halfClose) {
        QCOMPARE(halfCloseExchange(rig.port, "*?!"), QByteArray("A:VGA-8x4"));
    } else {
        QCOMPARE(exchange(rig.port, "*?!"), QByteArray("A:VGA-8x4"));
    }
    QCOMPARE(rig.timers.now(), start);
    QCOMPARE(relay.inService(), 10);
    QCOMPARE(rig.comm.written(), QByteArray("*?!"));
}

void TestRelayServer::connectionClosedWhileWaitingFreesItsPlaceAtOnce() {
    Rig rig;
    QVERIFY(rig.port != 0);
    RelayServer &relay = rig.session.relay();
    rig.session.model().setLastReply(QStringLiteral("L"));
    QSignalSpy handled(&relay, &RelayServer::requestHandled);
    const qint64 start = rig.timers.now();
    std::vector<std::unique_ptr<Client>> silent;
    fillSlots(rig, 10, silent);
    // Twenty clients wait behind them, then close: ten without a byte, ten after a command.
    std::vector<std::unique_ptr<Client>> waiting;
    for (int i = 0; i < 20; ++i)
        waiting.push_back(std::make_unique<Client>(rig.port, QByteArray(), true));
    QTRY_COMPARE_WITH_TIMEOUT(relay.waiting(), 20, 5000);
    for (int i = 0; i < 20; ++i) {
        if (i % 2)
            waiting[i]->socket.write(QByteArray("A0") + QByteArray::number(i % 8 + 1) + "<01!");
        waiting[i]->socket.disconnectFromHost();
    }
    // Served without any timer, and gone.
    QTRY_COMPARE_WITH_TIMEOUT(handled.count(), 20, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(relay.openConnections(), 10, 5000);
    QCOMPARE(relay.waiting(), 0);
    QCOMPARE(rig.timers.now(), start);
    QCOMPARE(rig.comm.writes().size(), 10);
    // A real query afterwards is answered at once.
    QCOMPARE(exchange(rig.port, "*?!"), QByteArray("A:VGA-8x4"));
}

void TestRelayServer::burstOfSendAndCloseClientsArrivesIntactOnThePseudoTerminal() {
    simulator::SimulatorPty sim;
    QVERIFY(sim.start());
    QByteArray arrived;
    connect(&sim, &simulator::SimulatorPty::bytesReceived, this,
            [&](const QByteArray &b) { arrived += b; });
    settings::SystemData data;
    data.UseRS232 = true;
    protocol::QtSerialPort comm;
    FakeTcpClient tcp;
    MatrixSession session(data, comm, tcp);
    // Only the clients' bytes on the line: the session's own routing query (after the port
    // opens) would land among them whenever a loaded machine lets its timer run late.
    session.readBack().setEnabled(false);
    QVERIFY(session.dispatcher().OpenPort(sim.devicePath(), 19200));
    RelayServer &relay = session.relay();
    relay.setListenAddress(QHostAddress::LocalHost);
    relay.setPort(0);
    QVERIFY(relay.UpdateServerState(true));

    const QList<QByteArray> commands = numberedCommands(200);
    qsizetype total = 0;
    for (const QByteArray &c : commands)
        total += c.size();
    SendAndCloseBurst burst(relay.serverPort(), commands, 8);
    QTRY_COMPARE_WITH_TIMEOUT(burst.sent.load(), 200, 20000);
    burst.join();
    QCOMPARE(burst.failed.load(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), total, 20000);
    QString why;
    QVERIFY2(holdsEachOnce(arrived, commands, &why), qPrintable(why));
    QTRY_COMPARE_WITH_TIMEOUT(relay.openConnections(), 0, 5000);
}

void TestRelayServer::serialLineThatStopsDrainingHoldsBackAndLosesNothing() {
    Rig rig;
    QVERIFY(rig.port != 0);
    RelayServer &relay = rig.session.relay();
    QSignalSpy holding(&relay, &RelayServer::holdingBackChanged);
    rig.comm.holdWrites = true; // a switcher that holds CTS: nothing leaves
    // 400 requests of about 200 bytes: 80 KB, five times the bound.
    QList<QByteArray> commands;
    for (int i = 0; i < 400; ++i)
        commands << QByteArray("A") + QByteArray::number(1000 + i) + "<" + QByteArray(190, 'x') +
                        "!";
    SendAndCloseBurst burst(rig.port, commands, 4);
    QTRY_VERIFY_WITH_TIMEOUT(relay.isHoldingBack(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(burst.sent.load(), 400, 20000);
    burst.join();
    // What waits for the line stays near the bound, however long the line stalls.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QVERIFY(rig.comm.pendingBytes >= RelayServer::kSerialBound);
    QVERIFY2(rig.comm.pendingBytes <= RelayServer::kSerialBound + RelayServer::kMaxRequest,
             qPrintable(QString::number(rig.comm.pendingBytes)));
    QCOMPARE(holding.count(), 1);
    QCOMPARE(holding.at(0).at(0).toBool(), true);
    // The operator's own command is never refused.
    const qsizetype before = rig.comm.writes().size();
    rig.session.dispatcher().SendCommand(QStringLiteral("A01<02!"), false);
    QCOMPARE(rig.comm.writes().size(), before + 1);
    QCOMPARE(rig.comm.writes().back(), QByteArray("A01<02!"));

    // The line drains again, bit by bit: everything arrives, each request whole, once.
    QElapsedTimer t;
    t.start();
    while ((relay.openConnections() > 0 || relay.isHoldingBack()) && t.elapsed() < 20000) {
        rig.comm.drain();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCOMPARE(relay.openConnections(), 0);
    QVERIFY(!relay.isHoldingBack());
    QVERIFY(holding.count() >= 2);
    QCOMPARE(holding.back().at(0).toBool(), false);
    QString why;
    QVERIFY2(holdsEachOnce(rig.comm.written(), commands + QList<QByteArray>{"A01<02!"}, &why),
             qPrintable(why));
}

void TestRelayServer::resettingClientsAmongSilentOnesLeaveNoNotifierBehind() {
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &m) {
            if (type != QtDebugMsg)
                warnings << m;
        });
    {
        Rig rig;
        QVERIFY(rig.port != 0);
        RelayServer &relay = rig.session.relay();
        std::vector<std::unique_ptr<Client>> silent;
        fillSlots(rig, 10, silent);
        // Clients that reset their connection (close with a zero linger time) while waiting,
        // in service or after sending; the silent ones expire meanwhile and new ones come.
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 30; ++i) {
                const int fd = connectTo(rig.port);
                QVERIFY(fd >= 0);
                if (i % 3 == 1)
                    ::send(fd, "*!", 2, MSG_NOSIGNAL);
                if (i % 3 == 2)
                    QCoreApplication::processEvents();
                linger hard{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                ::close(fd);
            }
            // Status queries wait for the switcher's answer, which does not come.
            QTRY_COMPARE_WITH_TIMEOUT(relay.openConnections() - relay.awaitingStatus(), 10, 5000);
            rig.timers.advance(RelayServer::kStatusWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(relay.openConnections(), 10, 5000);
            rig.timers.advance(RelayServer::kSilenceMs);
            QVERIFY(waitAll(silent));
            QTRY_COMPARE_WITH_TIMEOUT(relay.openConnections(), 0, 5000);
            silent.clear();
            fillSlots(rig, 10, silent);
        }
        QCOMPARE(exchange(rig.port, "*?!"), QByteArray("A:VGA-8x4"));
    }
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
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

void TestRelayServer::listenerTakesConnectionsAgainOnceDescriptorsAreFreedElsewhere() {
    Rig rig;
    QVERIFY(rig.port != 0);
    RelayServer &relay = rig.session.relay();
    int fd = -1;
    {
        // Something else in the process (the web remote, say) holds every descriptor but the
        // one the client takes: the connection waits in the system's queue.
        testsupport::DescriptorSqueeze squeeze(1);
        QVERIFY(squeeze.ok());
        fd = connectTo(rig.port);
        QVERIFY(fd >= 0);
        ::send(fd, "*?!", 3, MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        QTRY_VERIFY(relay.isAcceptPaused());
        QCOMPARE(relay.openConnections(), 0);
        // Freed by the other holder; none of the relay's own connections closes.
        squeeze.release();
        QCoreApplication::processEvents();
        QVERIFY(relay.isAcceptPaused()); // until its retry comes
        rig.timers.advance(RelayServer::kAcceptRetryMs);
        QVERIFY(!relay.isAcceptPaused());
    }
    QByteArray reply;
    QTRY_VERIFY([&] {
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            reply.append(buffer, n);
        return n == 0;
    }());
    ::close(fd);
    QCOMPARE(reply, QByteArray("A:VGA-8x4"));
    QCOMPARE(exchange(rig.port, "*?!"), QByteArray("A:VGA-8x4"));
}

void TestRelayServer::ownQueueIsBoundedAndTheRestWaitInTheSystemsQueue() {
    constexpr int kHeld = RelayServer::kMaxInService + RelayServer::kMaxWaiting;
    // Both ends of every connection live in this process.
    if (util::RaiseDescriptorLimit() < 2 * kHeld + 256)
        QSKIP("too few descriptors for the test");
    Rig rig;
    QVERIFY(rig.port != 0);
    RelayServer &relay = rig.session.relay();
    std::vector<int> silent;
    for (int i = 0; i < kHeld; ++i) {
        silent.push_back(connectTo(rig.port));
        QVERIFY(silent.back() >= 0);
    }
    // One more, with its request already sent: served as soon as the server takes it.
    const int last = connectTo(rig.port);
    QVERIFY(last >= 0);
    ::send(last, "*?!", 3, MSG_NOSIGNAL);
    ::shutdown(last, SHUT_WR);
    QTRY_COMPARE(relay.waiting(), RelayServer::kMaxWaiting);
    QCOMPARE(relay.inService(), RelayServer::kMaxInService);
    QVERIFY(relay.isAcceptPaused());
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(relay.openConnections(), kHeld); // the last one is still in the system's queue
    char byte = 0;
    QCOMPARE(::recv(last, &byte, 1, MSG_DONTWAIT), ssize_t(-1));

    // A waiting client leaves: its place goes to the one in the system's queue.
    ::close(silent.back());
    silent.pop_back();
    QByteArray reply;
    QTRY_VERIFY([&] {
        char buffer[256];
        const ssize_t n = ::recv(last, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            reply.append(buffer, n);
        return n == 0;
    }());
    QCOMPARE(reply, QByteArray("A:VGA-8x4"));
    ::close(last);
    for (int fd : silent)
        ::close(fd);
}

QTEST_MAIN(TestRelayServer)
#include "tst_relayserver.moc"
