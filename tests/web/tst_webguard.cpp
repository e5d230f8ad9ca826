/*
 * Exercises the web remote's guards end to end over real loopback TCP, against a server on a port
 * the system picks. RawClient writes raw bytes from a chosen 127.x.y.z source address and keeps
 * everything answered, so per-address limits can be driven from one machine and malformed requests
 * are sent exactly as written. Fixture wires the remote to fake timers, a clock that moves only
 * when a test adds to it and an in-memory store, so timeouts, sign-in waits and session expiry are
 * stepped by the test rather than waited out. Host and origin checks are also tested as plain
 * functions, without a server.
 */
#include "protocol/matrixmodel.h"
#include "support/faketimers.h"
#include "support/memoryvaluestore.h"
#include "support/recordingcommandsink.h"
#include "web/accesscode.h"
#include "web/hostcheck.h"
#include "web/webconfig.h"
#include "web/webremote.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <sys/resource.h>

using web::WebRemote;

namespace {

// The code the tests send as the right one; the fixture's hash is made from it.
constexpr char kCode[] = "4711-lectern";

const QString &codeHash() {
    // Hashed once in a function-local static, so every fixture shares one hash instead of hashing
    // again per test.
    static const QString hash = web::HashAccessCode(QLatin1String(kCode), 10);
    return hash;
}

// One raw connection from a chosen address of 127.0.0.0/8: what it sends is sent as is, and
// everything the server answers is kept.
class RawClient {
public:
    // Binding to the source address with port 0 before connecting makes the server see that
    // address; readyRead appends to got, and a disconnect or a socket error, such as a refused
    // connection, sets closed.
    RawClient(quint16 port, const char *from = "127.0.0.1") {
        QObject::connect(&m_socket, &QIODevice::readyRead, [this] { got += m_socket.readAll(); });
        QObject::connect(&m_socket, &QAbstractSocket::disconnected, [this] { closed = true; });
        QObject::connect(&m_socket, &QAbstractSocket::errorOccurred, [this] { closed = true; });
        m_socket.bind(QHostAddress(QLatin1String(from)), 0);
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(5000);
    }
    void send(const QByteArray &bytes) { m_socket.write(bytes); }
    // Waits until a whole answer (headers and the body they announce) or the close came.
    bool waitForAnswer() {
        return QTest::qWaitFor([this] { return answerComplete() || closed; }, 10000);
    }
    bool waitForClose() {
        return QTest::qWaitFor([this] { return closed; }, 10000);
    }
    // Reads the three digits after the first status line's "HTTP/1.1 ", so it sees only the first
    // answer, and gives 0 while nothing has come.
    int status() const { return got.startsWith("HTTP/1.1 ") ? got.mid(9, 3).toInt() : 0; }
    QByteArray header(const QByteArray &name) const {
        // Searches only the header block before the first blank line, or all of got if none came
        // yet; the name is matched without regard to case, and trimmed() drops the line's trailing
        // CR.
        for (const QByteArray &line : got.left(got.indexOf("\r\n\r\n")).split('\n')) {
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        }
        return QByteArray();
    }
    QByteArray body() const { return got.mid(got.indexOf("\r\n\r\n") + 4); }
    // Clears only the received bytes; closed stays as it was.
    void reset() { got.clear(); }

    QByteArray got;
    bool closed = false;

private:
    bool answerComplete() const {
        // With the blank line at offset 100 and Content-Length 6, 110 bytes received makes 6 >= 6,
        // so the answer is whole; a missing Content-Length reads as 0, so a header-only answer is
        // whole at its blank line.
        const qsizetype end = got.indexOf("\r\n\r\n");
        return end >= 0 && got.size() - end - 4 >= header("Content-Length").toInt();
    }
    QTcpSocket m_socket;
};

QByteArray loginRequest(const QString &code, const QByteArray &host = "127.0.0.1") {
    // The body is compact JSON with one "code" member, and Content-Length is taken from its size
    // so the server reads exactly that body.
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("code"), code}}).toJson(QJsonDocument::Compact);
    return "POST /api/login HTTP/1.1\r\nHost: " + host +
           "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray getRequest(const QByteArray &path, const QByteArray &extra = {}) {
    // Any extra header lines must end in CRLF themselves, since the blank line that ends the
    // request follows straight after.
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

// A web remote on 127.0.0.1 with fake timers, a clock that moves only when told and a store
// in memory.
struct Fixture {
    explicit Fixture(const web::WebLimits &limits = {}) {
        // The clock lambda captures this, so adding to clock moves the time the remote sees
        // without restarting it.
        remote.setTimers(&timers);
        remote.setClock([this] { return clock; });
        remote.setStore(&store);
        options.address = QHostAddress::LocalHost;
        // Port 0 lets the system choose; serverPort() reports it after start().
        options.port = 0;
        options.codeHash = codeHash();
        options.limits = limits;
    }
    bool start() { return remote.start(options); }
    quint16 port() const { return remote.serverPort(); }

    protocol::MatrixModel model;
    RecordingCommandSink sink;
    testsupport::FakeTimers timers;
    testsupport::MemoryValueStore store;
    // Milliseconds, as the tests add 1000 for one second and kMaxBackoffMs for a full wait.
    qint64 clock = 1'800'000'000'000;
    web::WebRemoteOptions options;
    // Declared last so the model and sink it is built from exist first and outlive it, members
    // being destroyed in reverse order.
    WebRemote remote{model, sink};
};

// A session cookie from a successful sign-in's answer.
QByteArray sessionCookie(const RawClient &client) {
    // Keeps only the name=value part before the first ';', leaving out attributes such as Max-Age.
    const QByteArray set = client.header("Set-Cookie");
    return set.left(set.indexOf(';'));
}

} // namespace

class TestWebGuard : public QObject {
    Q_OBJECT
private slots:
    void oversizeRequestsAreAnsweredBeforeTheyAreRead_data();
    void oversizeRequestsAreAnsweredBeforeTheyAreRead();
    void slowAndIdleConnectionsAreClosed();
    void connectionsAreCappedInAllAndPerAddress();
    void webSocketsAreCappedPerAddress();
    void listenerAcceptsAgainAfterRunningOutOfDescriptors();
    void wrongCodesSlowTheirAddressOnly();
    void wrongCodesFromEverywhereSlowEveryone();
    void codeIsCheckedBesideTheEventLoop();
    void shortCodeSetBeforeStillOpensButIsToldOf();
    void hostAndOriginMustNameThisComputer_data();
    void hostAndOriginMustNameThisComputer();
    void requestsThroughAForeignHostAreRefused();
    void signInsSurviveARestartButNotSignOutOrANewCode();
};

void TestWebGuard::oversizeRequestsAreAnsweredBeforeTheyAreRead_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    // About 17 KiB in one header line, past the 16 KiB header limit the rows expect.
    const QByteArray longHeader = "X-Filler: " + QByteArray(17 * 1024, 'a') + "\r\n";
    // Only the start of a request is sent: the answer comes while the rest is still due.
    QTest::newRow("headers past 16 KiB")
        << "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + longHeader << 431;
    // Without a single CRLF, the request line alone exceeds the limit and is refused.
    QTest::newRow("headers past 16 KiB, never ended")
        << "GET /" + QByteArray(20 * 1024, 'a') << 431;
    // 65537 announced bytes are one past 64 KiB; only the body's start is sent, so the 413 must
    // come from the announcement.
    QTest::newRow("body past 64 KiB announced")
        << QByteArray("POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 65537\r\n"
                      "\r\n{\"code\":")
        << 413;
    // A chunked body has no length up front and gets 411.
    QTest::newRow("body of unknown length")
        << QByteArray("POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n10\r\n")
        << 411;
    // The first request is complete and answered; the one after it is the one refused.
    QTest::newRow("second request too large")
        << getRequest("/api/state") + "GET / HTTP/1.1\r\n" + longHeader << 431;
}

void TestWebGuard::oversizeRequestsAreAnsweredBeforeTheyAreRead() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    Fixture f;
    QVERIFY(f.start());
    RawClient client(f.port());
    client.send(request);
    // The server closes after refusing, so the close marks the end of everything it will send.
    QVERIFY(client.waitForClose());
    // The last answer is the refusal (a first, good request got its own answer before it).
    const qsizetype last = client.got.lastIndexOf("HTTP/1.1 ");
    QVERIFY2(last >= 0, client.got.constData());
    QCOMPARE(client.got.mid(last + 9, 3).toInt(), status);
}

void TestWebGuard::slowAndIdleConnectionsAreClosed() {
    web::WebLimits limits;
    // Five seconds to finish the headers; a minute between requests on a kept connection.
    limits.headerTimeoutMs = 5000;
    limits.idleTimeoutMs = 60000;
    Fixture f(limits);
    QVERIFY(f.start());

    RawClient slow(f.port());
    slow.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"); // and the rest never comes
    RawClient idle(f.port());
    idle.send(getRequest("/api/state"));
    QVERIFY(idle.waitForAnswer());
    QCOMPARE(idle.status(), 401);
    QVERIFY(!slow.closed && !idle.closed);

    // Advancing the fake timers by 5000 ms fires the slow client's header timeout.
    f.timers.advance(5000);
    QVERIFY(slow.waitForClose());
    QCOMPARE(slow.status(), 408);
    QVERIFY(!idle.closed); // between requests it has a minute

    // The two advances add up to the 60000 ms idle limit.
    f.timers.advance(55000);
    QVERIFY(idle.waitForClose());
}

void TestWebGuard::connectionsAreCappedInAllAndPerAddress() {
    web::WebLimits limits;
    // Five connections in all and three from any one address; the held clients send nothing, so
    // they stay open.
    limits.maxConnections = 5;
    limits.maxConnectionsPerAddress = 3;
    Fixture f(limits);
    QVERIFY(f.start());

    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(std::make_unique<RawClient>(f.port(), "127.0.0.2"));
    // The fourth from the same address is answered 503 and closed.
    RawClient fourth(f.port(), "127.0.0.2");
    QVERIFY(fourth.waitForClose());
    QCOMPARE(fourth.status(), 503);

    // Another address still gets in, up to the cap in all.
    for (int i = 0; i < 2; ++i) {
        held.push_back(std::make_unique<RawClient>(f.port(), "127.0.0.3"));
        held.back()->send(getRequest("/api/state"));
        QVERIFY(held.back()->waitForAnswer());
        QCOMPARE(held.back()->status(), 401);
    }
    // Five are held, so a sixth is refused even from an unused address.
    RawClient sixth(f.port(), "127.0.0.4");
    QVERIFY(sixth.waitForClose());
    QCOMPARE(sixth.status(), 503);

    // A closed connection makes room again.
    held.front().reset();
    bool served = false;
    QVERIFY(QTest::qWaitFor(
        [&] {
            RawClient again(f.port(), "127.0.0.2");
            again.send(getRequest("/api/state"));
            again.waitForAnswer();
            served = again.status() == 401;
            return served;
        },
        5000));
}

void TestWebGuard::webSocketsAreCappedPerAddress() {
    web::WebLimits limits;
    limits.maxWebSocketsPerAddress = 2;
    Fixture f(limits);
    // Lets WebSockets open without a sign-in, so only the per-address cap decides.
    f.options.readOnlyWithoutCode = true; // no code needed to watch
    QVERIFY(f.start());
    // The origin names the server's own address and port so the origin check lets the sockets
    // through.
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(f.port());
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/ws").arg(f.port()));

    std::vector<std::unique_ptr<QWebSocket>> sockets;
    for (int i = 0; i < 3; ++i) {
        sockets.push_back(std::make_unique<QWebSocket>(origin));
        sockets.back()->open(url);
    }
    auto closedCount = [&] {
        return std::count_if(sockets.begin(), sockets.end(), [](const auto &s) {
            return s->state() == QAbstractSocket::UnconnectedState;
        });
    };
    QVERIFY(
        QTest::qWaitFor([&] { return f.remote.pageCount() == 2 && closedCount() == 1; }, 10000));
}

void TestWebGuard::listenerAcceptsAgainAfterRunningOutOfDescriptors() {
    Fixture f;
    QVERIFY(f.start());
    // Three clients take the last descriptors this process may open: accepting them fails.
    const int open = int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files).size());
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    // The soft limit becomes the count plus three; the three client sockets opened below in this
    // same process use them up, leaving the server's accept none.
    low.rlim_cur = rlim_t(open + 3);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
    // Counting armed timers first lets a newly armed retry timer be detected.
    const int armed = f.timers.activeCount();
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<RawClient>(f.port()));
        clients.back()->send(getRequest("/api/state"));
    }
    // The listener notices and arms its retry.
    const bool retryArmed = QTest::qWaitFor([&] { return f.timers.activeCount() > armed; }, 5000);
    // The limit is restored before the verdict, so a failed check does not leave the process short
    // of descriptors.
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &old), 0);
    QVERIFY(retryArmed);

    // With descriptors to spare again, the retry takes the waiting connections.
    f.timers.advance(web::WebLimits().acceptRetryMs);
    for (const auto &client : clients) {
        QVERIFY(client->waitForAnswer());
        QCOMPARE(client->status(), 401);
    }
}

void TestWebGuard::wrongCodesSlowTheirAddressOnly() {
    Fixture f;
    QVERIFY(f.start());
    // Each try uses a fresh connection; the pair is the status and Retry-After in seconds, 0 when
    // the header is missing.
    auto login = [&](const char *from, const QString &code) {
        RawClient client(f.port(), from);
        client.send(loginRequest(code));
        client.waitForAnswer();
        return std::make_pair(client.status(), client.header("Retry-After").toInt());
    };
    // All but the last free try are answered 403 and cause no wait.
    for (int i = 0; i < WebRemote::kFreeTries - 1; ++i)
        QCOMPARE(login("127.0.0.2", QStringLiteral("guess")).first, 403);
    // The last free try is wrong too: from now on the address waits, 1 s, then twice as long.
    QCOMPARE(login("127.0.0.2", QStringLiteral("guess")).first, 403);
    // Even the right code is refused while the address waits; Retry-After 1 is the first
    // one-second wait.
    auto refused = login("127.0.0.2", QLatin1String(kCode));
    QCOMPARE(refused.first, 429);
    QCOMPARE(refused.second, 1);
    // Another address is not slowed.
    QCOMPARE(login("127.0.0.3", QLatin1String(kCode)).first, 200);

    // After that second a guess is checked again; being wrong too, it doubles the wait to two
    // seconds.
    f.clock += 1000;
    QCOMPARE(login("127.0.0.2", QStringLiteral("guess")).first, 403);
    refused = login("127.0.0.2", QStringLiteral("guess"));
    QCOMPARE(refused.first, 429);
    QCOMPARE(refused.second, 2);

    // The wait grows no longer than a quarter of an hour.
    for (int i = 0; i < 16; ++i) {
        // A full maximum wait before each try means every one is checked and rejected, so the wait
        // keeps doubling up to its cap.
        f.clock += WebRemote::kMaxBackoffMs;
        QCOMPARE(login("127.0.0.2", QStringLiteral("guess")).first, 403);
    }
    // The wait stops at kMaxBackoffMs, given here in whole seconds.
    QCOMPARE(login("127.0.0.2", QStringLiteral("guess")).second,
             int(WebRemote::kMaxBackoffMs / 1000));
    // The right code, once the wait is over, signs in and forgives.
    f.clock += WebRemote::kMaxBackoffMs;
    // After the right code the address starts over, so the next wrong guess is answered 403, not
    // 429.
    QCOMPARE(login("127.0.0.2", QLatin1String(kCode)).first, 200);
    QCOMPARE(login("127.0.0.2", QStringLiteral("guess")).first, 403);
}

void TestWebGuard::wrongCodesFromEverywhereSlowEveryone() {
    Fixture f;
    QVERIFY(f.start());
    auto login = [&](const QByteArray &from, const QString &code) {
        RawClient client(f.port(), from.constData());
        client.send(loginRequest(code));
        client.waitForAnswer();
        return client.status();
    };
    // One wrong code from each of many addresses: none of them alone is slowed...
    for (int i = 0; i < WebRemote::kGlobalFreeTries; ++i)
        QCOMPARE(login("127.0.1." + QByteArray::number(10 + i), QStringLiteral("guess")), 403);
    // ... but together they are: every address waits, even with the right code.
    QCOMPARE(login("127.0.2.1", QLatin1String(kCode)), 429);
    // A new address was refused even with the right code, so the shared count binds every address;
    // once the first wait has passed, the same request signs in.
    f.clock += WebRemote::kFirstBackoffMs;
    QCOMPARE(login("127.0.2.1", QLatin1String(kCode)), 200);
}

void TestWebGuard::codeIsCheckedBesideTheEventLoop() {
    Fixture f;
    // A hash slow enough that its check is still running while the next requests come.
    f.options.codeHash = web::HashAccessCode(QLatin1String(kCode), 1000000);
    QVERIFY(f.start());
    RawClient first(f.port(), "127.0.0.2");
    first.send(loginRequest(QLatin1String(kCode)));
    // The server goes on serving meanwhile; the same address may not start a second check.
    RawClient second(f.port(), "127.0.0.2");
    second.send(loginRequest(QLatin1String(kCode)));
    QVERIFY(second.waitForAnswer());
    QCOMPARE(second.status(), 429);
    // A request from another address is answered, which shows the event loop is not held up by the
    // running check.
    RawClient other(f.port(), "127.0.0.3");
    other.send(getRequest("/api/state"));
    QVERIFY(other.waitForAnswer());
    QCOMPARE(other.status(), 401);
    QVERIFY(first.got.isEmpty());

    // Stopped meanwhile: the check's connection closes unanswered and nothing is left behind
    // that its end could reach.
    f.remote.stop();
    QVERIFY(first.waitForClose());
    QVERIFY(first.got.isEmpty());
}

void TestWebGuard::shortCodeSetBeforeStillOpensButIsToldOf() {
    Fixture f;
    // A short code set earlier, hashed the usual way.
    f.options.codeHash = web::HashAccessCode(QStringLiteral("4711"), 10);
    QVERIFY(f.start());
    // The spy is attached after start, so it counts only the signal raised by this sign-in.
    QSignalSpy told(&f.remote, &WebRemote::shortCodeUsed);
    RawClient client(f.port());
    client.send(loginRequest(QStringLiteral("4711")));
    QVERIFY(client.waitForAnswer());
    QCOMPARE(client.status(), 200);
    QCOMPARE(told.size(), 1);
    QVERIFY(f.remote.shortCodeInUse());
    // The four-character code counts as short while the same code with two more characters does
    // not.
    QVERIFY(web::IsShortAccessCode(QStringLiteral("4711")));
    QVERIFY(!web::IsShortAccessCode(QStringLiteral("4711-l")));
}

void TestWebGuard::hostAndOriginMustNameThisComputer_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("origin");
    // hostOk is what HostAllowed should return for the row's Host; originOk is what
    // OriginMatchesHost should return for its Origin against that Host.
    QTest::addColumn<bool>("hostOk");
    QTest::addColumn<bool>("originOk");
    QTest::newRow("loopback and port")
        << QByteArray("127.0.0.1:8080") << QByteArray("http://127.0.0.1:8080") << true << true;
    QTest::newRow("localhost") << QByteArray("localhost:8080")
                               << QByteArray("http://localhost:8080") << true << true;
    QTest::newRow("upper case") << QByteArray("LocalHost") << QByteArray("http://localhost") << true
                                << true;
    QTest::newRow("user's name behind a TLS proxy")
        << QByteArray("lectern.example.org") << QByteArray("https://lectern.example.org") << true
        << true;
    QTest::newRow("proxy names the https port")
        << QByteArray("lectern.example.org:443") << QByteArray("https://lectern.example.org")
        << true << true;
    QTest::newRow("v6 loopback") << QByteArray("[::1]:8080") << QByteArray("http://[::1]:8080")
                                 << true << true;
    // A foreign name fails the host check while its origin matches its own host, so only the host
    // check stops this row.
    QTest::newRow("rebinding name") << QByteArray("attacker.example:8080")
                                    << QByteArray("http://attacker.example:8080") << false << true;
    QTest::newRow("other site's page")
        << QByteArray("127.0.0.1:8080") << QByteArray("http://attacker.example") << true << false;
    QTest::newRow("other port") << QByteArray("127.0.0.1:8080")
                                << QByteArray("http://127.0.0.1:9090") << true << false;
    QTest::newRow("other scheme") << QByteArray("127.0.0.1:8080")
                                  << QByteArray("ftp://127.0.0.1:8080") << true << false;
    // A name that merely starts with a local name fails; the whole name must match.
    QTest::newRow("name with a suffix")
        << QByteArray("localhost.attacker.example") << QByteArray() << false << false;
    QTest::newRow("no host") << QByteArray() << QByteArray() << false << false;
    // A port that is not a number makes the host invalid.
    QTest::newRow("bad port") << QByteArray("127.0.0.1:http") << QByteArray() << false << false;
    QTest::newRow("unclosed v6") << QByteArray("[::1:8080") << QByteArray() << false << false;
}

void TestWebGuard::hostAndOriginMustNameThisComputer() {
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, origin);
    QFETCH(bool, hostOk);
    QFETCH(bool, originOk);
    // The configured name is given in mixed case while the rows use lower case, so configured
    // names also match without regard to case.
    const QStringList names = web::LocalHostNames({QStringLiteral("Lectern.example.org")});
    QCOMPARE(web::HostAllowed(host, names), hostOk);
    QCOMPARE(web::OriginMatchesHost(origin, host), originOk);
}

void TestWebGuard::requestsThroughAForeignHostAreRefused() {
    Fixture f;
    web::WebConfig config;
    config.hosts = QStringList{QStringLiteral("lectern.example.org")};
    // Saved before start, so the configured names are in place when the remote starts.
    web::SaveWebConfig(f.store, config);
    QVERIFY(f.start());
    auto statusOf = [&](const QByteArray &host, const QByteArray &origin) {
        RawClient client(f.port());
        client.send("GET /api/state HTTP/1.1\r\nHost: " + host + "\r\n" +
                    (origin.isEmpty() ? QByteArray() : "Origin: " + origin + "\r\n") + "\r\n");
        client.waitForAnswer();
        return client.status();
    };
    QCOMPARE(statusOf("127.0.0.1", {}), 401); // ours: asks for the code
    QCOMPARE(statusOf("lectern.example.org", "https://lectern.example.org"), 401);
    // A foreign Host or a foreign Origin is refused with 403 before any sign-in check.
    QCOMPARE(statusOf("attacker.example", {}), 403);
    QCOMPARE(statusOf("127.0.0.1", "http://attacker.example"), 403);
}

void TestWebGuard::signInsSurviveARestartButNotSignOutOrANewCode() {
    // 200 means the cookie names a live session; 401 means it does not.
    auto stateStatus = [](Fixture &f, const QByteArray &cookie) {
        RawClient client(f.port());
        client.send(getRequest("/api/state", "Cookie: " + cookie + "\r\n"));
        client.waitForAnswer();
        return client.status();
    };
    auto signIn = [](Fixture &f) {
        RawClient client(f.port());
        client.send(loginRequest(QLatin1String(kCode)));
        client.waitForAnswer();
        // The browser keeps it as long as the server does.
        const QByteArray set = client.header("Set-Cookie");
        return std::make_pair(sessionCookie(client), set);
    };

    Fixture f;
    QVERIFY(f.start());
    const auto [cookie, set] = signIn(f);
    // Max-Age is given in seconds and matches kSessionSeconds.
    QVERIFY(set.contains("Max-Age=" + QByteArray::number(WebRemote::kSessionSeconds)));
    QCOMPARE(stateStatus(f, cookie), 200);
    // Only a hash of the token is kept.
    QVERIFY(!f.store.strings.value(QLatin1String(WebRemote::kSessionsValue)).isEmpty());
    QVERIFY(!f.store.strings.value(QLatin1String(WebRemote::kSessionsValue))
                 .contains(QString::fromLatin1(cookie.mid(cookie.indexOf('=') + 1))));

    // A restart with the same store keeps the sign-in; so does a new remote object.
    f.remote.stop();
    QVERIFY(f.start());
    QCOMPARE(stateStatus(f, cookie), 200);
    {
        Fixture g;
        // Only the stored strings and the clock are carried over, so the sign-in must come from
        // the store.
        g.store.strings = f.store.strings;
        g.clock = f.clock;
        QVERIFY(g.start());
        QCOMPARE(stateStatus(g, cookie), 200);
        // ... until it expires.
        g.remote.stop();
        // One full session length later, in milliseconds, the stored session has expired.
        g.clock += WebRemote::kSessionSeconds * 1000;
        QVERIFY(g.start());
        QCOMPARE(stateStatus(g, cookie), 401);
    }

    // Sign-out ends it, for good.
    {
        RawClient out(f.port());
        const QByteArray body = "{}";
        // The logout carries the cookie and a two-byte JSON body.
        out.send("POST /api/logout HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie +
                 "\r\nContent-Length: 2\r\n\r\n" + body);
        QVERIFY(out.waitForAnswer());
        QCOMPARE(out.status(), 200);
    }
    QCOMPARE(stateStatus(f, cookie), 401);
    f.remote.stop();
    QVERIFY(f.start());
    // The sign-out is kept in the store, so a restart does not bring the session back.
    QCOMPARE(stateStatus(f, cookie), 401);

    // A new code ends every sign-in made with the old one.
    const QByteArray other = signIn(f).first;
    QCOMPARE(stateStatus(f, other), 200);
    f.remote.stop();
    // Starting with a different code hash makes sessions signed in under the old one invalid.
    f.options.codeHash = web::HashAccessCode(QStringLiteral("a-new-code"), 10);
    QVERIFY(f.start());
    QCOMPARE(stateStatus(f, other), 401);
}

QTEST_MAIN(TestWebGuard)
#include "tst_webguard.moc"
