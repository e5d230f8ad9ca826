/*
 * Exercises the web remote of a matrix switcher over HTTP and WebSocket on the loopback address,
 * together with the helpers it relies on: access-code hashing, peer allow lists and stored web
 * settings. Browser drives the HTTP side by blocking on each reply, and Page opens a WebSocket and
 * sorts what the server pushes into layout and state messages. Most tests start a WebRemote on a
 * free port with localOptions, log in through a Browser, and open Pages with that browser's cookie
 * and origin. They then check the HTTP status, the lines a RecordingCommandSink recorded and the
 * pushed messages. SerialSession and the final simulator test run the remote through a
 * MatrixSession, so commands written to the port come back as model changes that every page sees.
 */
#include "presets/presettable.h"
#include "presets/switchbypreset.h"
#include "protocol/matrixmodel.h"
#include "protocol/peerallowlist.h"
#include "protocol/qtserialport.h"
#include "protocol/qttcpclient.h"
#include "router/outputlocks.h"
#include "router/routecommands.h"
#include "router/takemode.h"
#include "session/matrixsession.h"
#include "settings/systemdata.h"
#include "simulator/simulatorpty.h"
#include "support/fakeserialport.h"
#include "support/faketcpclient.h"
#include "support/faketimers.h"
#include "support/memoryvaluestore.h"
#include "support/recordingcommandsink.h"
#include "web/accesscode.h"
#include "web/webconfig.h"
#include "web/webremote.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPasswordDigestor>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <functional>

using web::WebRemote;

namespace {

// The plain access code that every login sends; codeHash derives the stored form from it.
constexpr char kCode[] = "4711-lectern";
// Few rounds keep the tests quick; the stored form is the same.
const QString &codeHash() {
    // The static local is computed on the first call and then reused, so every test and every
    // start compares against one and the same string. A fresh HashAccessCode call gives a
    // different string because of its new salt, which accessCodeVerifiesOnlyItsOwnCode checks.
    static const QString hash = web::HashAccessCode(QLatin1String(kCode), 10);
    return hash;
}

// Everything the tests read from one HTTP reply. status stays 0 when no HTTP answer came back at
// all, as when the allow list drops the connection. json is an empty object whenever the body is
// not a JSON object.
struct Answer {
    int status = 0;
    QJsonObject json;
    QByteArray body;
    QByteArray contentType;
    QList<QNetworkReply::RawHeaderPair> headers;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// One HTTP client on 127.0.0.1 with its own cookie jar.
class Browser {
public:
    // Each Browser owns its QNetworkAccessManager, so two Browsers on the same port hold separate
    // sessions.
    explicit Browser(quint16 port) : m_port(port) {}

    QUrl url(const QString &path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }
    // Scheme, host and port with no trailing slash. Requests that name this origin count as coming
    // from the served page itself.
    QByteArray origin() const { return "http://127.0.0.1:" + QByteArray::number(m_port); }

    Answer get(const QString &path) { return run(m_net.get(QNetworkRequest(url(path)))); }
    // The origin argument has three cases: the default "self" is replaced by this browser's own
    // origin, an empty value leaves the Origin header out, and any other value is sent as it
    // stands. badRequestsChangeNothing uses the last case for its rows from another site.
    Answer post(const QString &path, const QByteArray &body, const QByteArray &origin = "self") {
        QNetworkRequest request(url(path));
        // The JSON content type is set even when the body is not JSON, so the "not json" row is
        // refused for its body and not for its header.
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
        if (!origin.isEmpty())
            request.setRawHeader("Origin", origin == "self" ? this->origin() : origin);
        return run(m_net.post(request, body));
    }
    Answer postJson(const QString &path, const QJsonObject &body) {
        // Compact output keeps request bodies small, which matters next to the server's body-size
        // limit.
        return post(path, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    // Keeps only the "name=value" part of Set-Cookie, up to the first ';'. For example, "sess=abc;
    // HttpOnly" becomes "sess=abc". A reply without Set-Cookie leaves the earlier value in place,
    // and the result is true only for status 200.
    bool login(const QString &code = QLatin1String(kCode)) {
        const Answer a = postJson(QStringLiteral("/api/login"), {{QStringLiteral("code"), code}});
        for (const auto &h : a.headers) {
            if (h.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
                m_cookie = h.second.left(h.second.indexOf(';'));
        }
        return a.status == 200;
    }
    /// The session cookie as a Cookie header (the jar sends it on every request of this client).
    QByteArray cookieHeader() const { return m_cookie; }

private:
    // Blocks until the reply finishes or 10 s pass. The spy is created before the isFinished
    // check, so a finished signal emitted in between is still recorded. After a timeout, whatever
    // the reply holds is read, usually status 0.
    static Answer run(QNetworkReply *reply) {
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            done.wait(10000);
        Answer a;
        // A reply with no HTTP status, such as a refused connection, has no such attribute, and
        // toInt then gives 0.
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = reply->readAll();
        a.json = QJsonDocument::fromJson(a.body).object();
        a.contentType = reply->rawHeader("Content-Type");
        a.headers = reply->rawHeaderPairs();
        a.error = reply->error();
        // deleteLater defers deleting the reply to the event loop. The test's later waits run that
        // loop, so replies do not pile up.
        reply->deleteLater();
        return a;
    }

    quint16 m_port;
    QNetworkAccessManager m_net;
    // Empty until a login reply carries Set-Cookie.
    QByteArray m_cookie;
};

// A page's WebSocket: the messages it received.
struct Page {
    // Built with the origin string, which the handshake sends as its Origin header. That is how
    // webSocketChecksOriginAndCode presents a page from another site.
    QWebSocket socket;
    QList<QJsonObject> states;  // the "state" messages
    QList<QJsonObject> layouts; // the "layout" messages
    QStringList kinds;          // every message's type, in order
    QStringList texts;          // every message as it came
    // Set by the disconnected signal, so a wait can end early when the server refuses or closes
    // the socket.
    bool closed = false;

    // The handlers are connected before open(), so the first message after the handshake is
    // already recorded. Any message whose type is not "layout" lands in states, including text
    // that fails to parse, since that gives an empty object and an empty type. An empty cookie
    // leaves the header out, which makes a watching-only page.
    Page(quint16 port, const QByteArray &cookie, const QString &origin) : socket(origin) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
            texts.append(text);
            kinds.append(o.value(QLatin1String("type")).toString());
            if (kinds.last() == QLatin1String("layout"))
                layouts.append(o);
            else
                states.append(o);
        });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
        // The WebSocket lives at /ws on the same port as the HTTP API.
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
        if (!cookie.isEmpty())
            request.setRawHeader("Cookie", cookie);
        socket.open(request);
    }
    // Waits for the next state message, or for the server to close the socket.
    bool nextState(qsizetype seen) {
        // seen is the number of states already handled, so nextState(n) waits for the (n+1)th
        // state. The second test tells a close from a new message: with seen 1, one state and the
        // socket closed, qWaitFor returns true but the result is false.
        return QTest::qWaitFor([&] { return states.size() > seen || closed; }, 10000) &&
               states.size() > seen;
    }
};

// A session whose serial port is open (a fake that records what is written): what the
// dispatcher writes reaches the model, as on a real line. Its timers stand still, so no
// read-back of its own comes between the requests.
struct SerialSession {
    // UseRS232 is set before OpenComm, so the session opens the serial side and not TCP. The model
    // kind fixes the port counts, and device id "A" is the address that starts each command, as in
    // "A02<05!".
    explicit SerialSession(const QString &model) {
        data.UseRS232 = true;
        session.dispatcher().OpenComm(0, 9600);
        session.model().ApplyMtrxKind(model);
        session.model().setDeviceId(QStringLiteral("A"));
    }
    // The settings the session reads. The constructor fills in the fields the tests need before
    // opening the port.
    settings::SystemData data;
    // Records every byte the dispatcher writes. actionsWhileTheLinkIsDownAreRefused also makes it
    // lose the port and fail to reopen.
    testsupport::FakeSerialPort comm;
    testsupport::FakeTcpClient tcp;
    // Timers that never fire on their own, so the session starts no read-back of its own between
    // the tests' requests.
    testsupport::FakeTimers timers;
    // Declared last, because members are built in declaration order. The session is therefore
    // built after, and destroyed before, the data and fakes it is given references to.
    session::MatrixSession session{data, comm, tcp, nullptr, &timers};
};

// Listens on loopback only. Port 0 lets the system pick a free port, which the tests read back
// through serverPort(). The allow list and read-only access keep their defaults, so only a login
// gives access.
web::WebRemoteOptions localOptions() {
    web::WebRemoteOptions options;
    options.address = QHostAddress::LocalHost;
    options.port = 0;
    options.codeHash = codeHash();
    return options;
}

// [[output, input]]: a list holding one pair. (Braces around a single QJsonArray copy it with
// some compilers instead of nesting it.)
QJsonArray onePair(int output, int input) {
    QJsonArray list;
    list.append(QJsonArray{output, input});
    return list;
}

// Sorted, so the expected key lists can be written alphabetically whatever order o.keys() returns.
QStringList keys(const QJsonObject &o) {
    QStringList k = o.keys();
    k.sort();
    return k;
}

// A value that is not an array gives an empty list, and entries that are not numbers become 0
// through toInt.
QList<int> intList(const QJsonValue &array) {
    QList<int> values;
    for (const QJsonValue &v : array.toArray())
        values.append(v.toInt());
    return values;
}

} // namespace

// QTest runs the private slots in the order declared. Each slot ending in _data supplies the rows
// for the slot of the same name without the suffix.
class TestWebRemote : public QObject {
    Q_OBJECT
private slots:
    void accessCodeVerifiesOnlyItsOwnCode_data();
    void accessCodeVerifiesOnlyItsOwnCode();
    void codeHashIsPbkdf2Sha256_data();
    void codeHashIsPbkdf2Sha256();
    void allowListMatchesAddressesAndSubnets_data();
    void allowListMatchesAddressesAndSubnets();
    void configSurvivesTheStore();
    void refusesToStartWithoutAccessCode();
    void servesOnlyTheEmbeddedPage_data();
    void servesOnlyTheEmbeddedPage();
    void codeIsAskedBeforeStateOrSwitch();
    void readOnlyPagesWatchButCannotSwitch();
    void switchSendsThePanelCommandAndShowsWhatWasWritten_data();
    void switchSendsThePanelCommandAndShowsWhatWasWritten();
    void badRequestsChangeNothing_data();
    void badRequestsChangeNothing();
    void presetRunsTheRowAndAsksForTheState();
    void lockedOutputsAreShownAndNotSwitched();
    void takeModeTakesArmedCrosspointsTogether();
    void addressOutsideTheAllowListIsRefused();
    void webSocketChecksOriginAndCode();
    void everyPageSeesEveryChange();
    void layoutGoesOutOnConnectAndWhenItChanges();
    void linkNameReachesOnlySignedInPages();
    void actionsWhileTheLinkIsDownAreRefused_data();
    void actionsWhileTheLinkIsDownAreRefused();
    void switchReachesTheSwitcherAndItsReplyEveryPage();
};

// Every row except the first must fail. One letter in another case shows the check is
// case-sensitive. The hash itself is refused as a code, and so are an empty hash, another scheme
// name, zero rounds and a shortened hash. The replace() rows also tie the stored form to
// containing "sha256" and "$10$": without them the string would stay unchanged and the right code
// would match.
void TestWebRemote::accessCodeVerifiesOnlyItsOwnCode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("hash");
    QTest::addColumn<bool>("matches");
    const QString hash = codeHash();
    QTest::newRow("right code") << QString::fromLatin1(kCode) << hash << true;
    QTest::newRow("wrong code") << QStringLiteral("4711-Lectern") << hash << false;
    QTest::newRow("empty code") << QString() << hash << false;
    QTest::newRow("code as hash") << hash << hash << false;
    QTest::newRow("empty hash") << QString::fromLatin1(kCode) << QString() << false;
    QTest::newRow("unknown scheme")
        << QString::fromLatin1(kCode)
        << QString(hash).replace(QLatin1String("sha256"), QLatin1String("sha1")) << false;
    QTest::newRow("zero rounds") << QString::fromLatin1(kCode)
                                 << QString(hash).replace(QLatin1String("$10$"),
                                                          QLatin1String("$0$"))
                                 << false;
    QTest::newRow("hash cut short")
        << QString::fromLatin1(kCode) << hash.left(hash.size() - 4) << false;
}

// Each row also checks that the plain code never appears in the stored form. It then checks that
// hashing the same code again gives another string, because every hash has its own salt.
void TestWebRemote::accessCodeVerifiesOnlyItsOwnCode() {
    QFETCH(QString, code);
    QFETCH(QString, hash);
    QFETCH(bool, matches);
    QCOMPARE(web::VerifyAccessCode(code, hash), matches);
    // The code itself appears nowhere in the stored form, and every hash has its own salt.
    QVERIFY(!codeHash().contains(QLatin1String(kCode)));
    QVERIFY(web::HashAccessCode(QLatin1String(kCode), 10) != codeHash());
}

// Known-answer rows, with the expected key given in hex. The derived length is half the hex
// length, so 128 hex digits ask for 64 bytes, two SHA-256 outputs. The 100-byte password is longer
// than the 64-byte HMAC block and is hashed first. The 64-byte password fills the block exactly,
// and the 70-byte salt passes it.
void TestWebRemote::codeHashIsPbkdf2Sha256_data() {
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("rounds");
    QTest::addColumn<QByteArray>("key"); // hex
    QTest::newRow("RFC 7914, 1 round, two blocks")
        << QByteArray("passwd") << QByteArray("salt") << 1
        << QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf1"
                      "79b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    QTest::newRow("RFC 7914, 80000 rounds")
        << QByteArray("Password") << QByteArray("NaCl") << 80000
        << QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a122"
                      "5833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
    QTest::newRow("password longer than a block, part of a third block")
        << QByteArray(100, 'p') << QByteArray("salt") << 3
        << QByteArray("f598272d35e2ca276ac07694cf01636c4d643ad3075956477cfdd83eda46d9f6ff98cc0164"
                      "001b6313b3dc2ce74e70387fbc2e1fef920b7ae624f2c1582cd7cc38a65c3b58715027259a"
                      "82aa4f71af8d");
    QTest::newRow("password of a whole block, salt past a block")
        << QByteArray(64, 'k') << QByteArray(70, 'x') << 2
        << QByteArray("176618279116ab02b214a52c2bec74de23b9f26256da6d59dfe2a1d4970af501");
    QTest::newRow("empty password") << QByteArray() << QByteArray("salt salt") << 5
                                    << QByteArray("4ccc42ab1b6991789e3d8a5e273ffba47f7d73c600f778"
                                                  "0b4170477caeb8a6da");
}

void TestWebRemote::codeHashIsPbkdf2Sha256() {
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, salt);
    QFETCH(int, rounds);
    QFETCH(QByteArray, key);
    const QByteArray derived =
        web::DeriveKeyPbkdf2Sha256(password, salt, rounds, int(key.size() / 2));
    QCOMPARE(derived.toHex(), key);
    // Hashes stored before keep opening the remote: Qt's digestor gives the same key.
    QCOMPARE(derived, QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, salt,
                                                         rounds, quint64(derived.size())));
}

void TestWebRemote::allowListMatchesAddressesAndSubnets_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("allowed");
    // An empty list means no restriction, so any peer is allowed.
    QTest::newRow("empty lets all in") << QString() << "192.0.2.1" << true;
    QTest::newRow("address") << "10.0.0.7"
                             << "10.0.0.7" << true;
    QTest::newRow("other address") << "10.0.0.7"
                                   << "10.0.0.8" << false;
    // Entries can be separated by ';' and also by ',', as the last row shows. A prefix length like
    // /24 matches the whole subnet.
    QTest::newRow("subnet") << "192.168.1.0/24; 10.0.0.7"
                            << "192.168.1.200" << true;
    QTest::newRow("outside subnet") << "192.168.1.0/24"
                                    << "192.168.2.1" << false;
    // An IPv4 address mapped into IPv6, as a dual-stack socket reports a v4 peer, must still match
    // the v4 subnet.
    QTest::newRow("v4 seen as v6") << "192.168.1.0/24"
                                   << "::ffff:192.168.1.9" << true;
    QTest::newRow("v6 address") << "::1, 127.0.0.1"
                                << "::1" << true;
}

// After each row's list is checked, a list that contains a host name must fail to parse, and the
// out-parameter names the entry that failed. The last comparison shows that the failed parse left
// the list from the row in effect.
void TestWebRemote::allowListMatchesAddressesAndSubnets() {
    QFETCH(QString, list);
    QFETCH(QString, peer);
    QFETCH(bool, allowed);
    protocol::PeerAllowList allow;
    QVERIFY(allow.parse(list));
    QCOMPARE(allow.allows(QHostAddress(peer)), allowed);

    QString bad;
    QVERIFY(!allow.parse(QStringLiteral("10.0.0.1, lectern.local"), &bad));
    QCOMPARE(bad, QStringLiteral("lectern.local"));
    QCOMPARE(allow.allows(QHostAddress(peer)), allowed); // a failed parse keeps the list
}

void TestWebRemote::configSurvivesTheStore() {
    testsupport::MemoryValueStore store;
    // An empty store gives the defaults: off, and port 8080.
    QCOMPARE(web::LoadWebConfig(store).enabled, false);
    QCOMPARE(web::LoadWebConfig(store).port, quint16(8080));
    // Every field is set to something other than its default, so the round trip shows that each
    // one is really saved and loaded.
    web::WebConfig config;
    config.enabled = true;
    config.port = 8181;
    config.codeHash = codeHash();
    config.readOnlyWithoutCode = true;
    config.allowList = QStringLiteral("192.168.1.0/24");
    web::SaveWebConfig(store, config);
    const web::WebConfig back = web::LoadWebConfig(store);
    QCOMPARE(back.enabled, true);
    QCOMPARE(back.port, quint16(8181));
    QCOMPARE(back.codeHash, codeHash());
    QCOMPARE(back.readOnlyWithoutCode, true);
    QCOMPARE(back.allowList, config.allowList);
}

// start() refuses an empty hash with an error naming the missing code, and refuses the plain code
// because it is not in hash form. It also refuses an allow list with an impossible /99 prefix and
// names that entry. The same object then starts with good options, so failed attempts leave
// nothing behind.
void TestWebRemote::refusesToStartWithoutAccessCode() {
    protocol::MatrixModel model;
    RecordingCommandSink sink;
    WebRemote remote(model, sink);
    web::WebRemoteOptions options = localOptions();
    options.codeHash.clear();
    QVERIFY(!remote.start(options));
    QVERIFY(remote.errorString().contains(QLatin1String("no access code")));
    QVERIFY(!remote.isListening());

    options.codeHash = QLatin1String(kCode); // a code in the clear is not a hash
    QVERIFY(!remote.start(options));
    options = localOptions();
    options.allowList = QStringLiteral("10.0.0.0/99");
    QVERIFY(!remote.start(options));
    QVERIFY(remote.errorString().contains(QLatin1String("10.0.0.0/99")));
    QVERIFY(remote.start(localOptions()));
    // Non-zero because port 0 asked the system for any free port.
    QVERIFY(remote.serverPort() != 0);
}

void TestWebRemote::servesOnlyTheEmbeddedPage_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("type");
    // Only the page, its script and its style sheet are served. Resource-system paths, paths that
    // climb out with plain or percent-encoded dots, source file names and unknown API paths all
    // get 404.
    QTest::newRow("page") << "/" << 200 << QByteArray("text/html");
    QTest::newRow("script") << "/app.js" << 200 << QByteArray("text/javascript");
    QTest::newRow("style") << "/app.css" << 200 << QByteArray("text/css");
    QTest::newRow("resource path") << "/:/web/app.js" << 404 << QByteArray();
    QTest::newRow("climbing out") << "/../../etc/passwd" << 404 << QByteArray();
    QTest::newRow("encoded climb") << "/%2e%2e/%2e%2e/etc/passwd" << 404 << QByteArray();
    QTest::newRow("source file") << "/webremote.cpp" << 404 << QByteArray();
    QTest::newRow("unknown api") << "/api/shutdown" << 404 << QByteArray();
}

void TestWebRemote::servesOnlyTheEmbeddedPage() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, type);
    protocol::MatrixModel model;
    RecordingCommandSink sink;
    WebRemote remote(model, sink);
    QVERIFY(remote.start(localOptions()));
    Browser browser(remote.serverPort());
    const Answer a = browser.get(path);
    QCOMPARE(a.status, status);
    if (status == 200) {
        // startsWith allows a charset after the media type.
        QVERIFY(a.contentType.startsWith(type));
        // More than 200 bytes shows that real content was served and not an empty placeholder.
        QVERIFY(a.body.size() > 200);
        bool csp = false;
        for (const auto &h : a.headers)
            csp |= h.first.compare("Content-Security-Policy", Qt::CaseInsensitive) == 0;
        QVERIFY(csp);
    } else {
        // A 404 must not carry the contents of a password file, whichever path was tried.
        QVERIFY(!a.body.contains("root:"));
    }
}

void TestWebRemote::codeIsAskedBeforeStateOrSwitch() {
    protocol::MatrixModel model;
    RecordingCommandSink sink;
    model.setDeviceId(QStringLiteral("A"));
    WebRemote remote(model, sink);
    QVERIFY(remote.start(localOptions()));
    Browser browser(remote.serverPort());
    // Output 1, input 2 in mode 0 is sent as "A01<02!" for device A, shown with the prefix the
    // sink's lines() adds.
    const QJsonObject sw{{"output", 1}, {"input", 2}, {"mode", 0}};

    // Before any login, both reading the state and switching answer 401.
    QCOMPARE(browser.get(QStringLiteral("/api/state")).status, 401);
    QCOMPARE(browser.postJson(QStringLiteral("/api/switch"), sw).status, 401);
    // A wrong code must not yield a session cookie either, so this browser keeps no cookie.
    QVERIFY(!browser.login(QStringLiteral("1234")));
    QVERIFY(browser.cookieHeader().isEmpty());
    QCOMPARE(browser.get(QStringLiteral("/api/state")).status, 401);

    const Answer ok = browser.postJson(QStringLiteral("/api/login"), {{"code", kCode}});
    QCOMPARE(ok.status, 200);
    QByteArray setCookie;
    for (const auto &h : ok.headers) {
        if (h.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            setCookie = h.second;
    }
    // The cookie carries the remote's fixed session name. HttpOnly keeps page scripts from reading
    // it, and SameSite=Strict keeps other sites' requests from carrying it.
    QVERIFY(setCookie.startsWith(QByteArray(WebRemote::kSessionCookie) + '='));
    QVERIFY(setCookie.contains("HttpOnly"));
    QVERIFY(setCookie.contains("SameSite=Strict"));
    // The token is random: a second login gets another one.
    Browser other(remote.serverPort());
    QVERIFY(other.login());
    QVERIFY(other.cookieHeader() != browser.cookieHeader());

    const Answer state = browser.get(QStringLiteral("/api/state"));
    QCOMPARE(state.status, 200);
    // A logged-in session reports "full" access. Without the code,
    // readOnlyPagesWatchButCannotSwitch gets "read".
    QCOMPARE(state.json.value("access").toString(), QStringLiteral("full"));
    QCOMPARE(browser.postJson(QStringLiteral("/api/switch"), sw).status, 200);
    QCOMPARE(sink.lines(), QStringList{QStringLiteral("T A01<02!")});

    // Signing out ends the session; a stop forgets every session.
    QCOMPARE(browser.postJson(QStringLiteral("/api/logout"), {}).status, 200);
    QCOMPARE(browser.get(QStringLiteral("/api/state")).status, 401);
    // Stopping and starting on the same object gives a new free port, so a new Browser is needed
    // to reach it.
    remote.stop();
    QVERIFY(remote.start(localOptions()));
    Browser again(remote.serverPort());
    QCOMPARE(again.get(QStringLiteral("/api/state")).status, 401);
}

// With readOnlyWithoutCode, a browser that never logged in can read the state, which reports
// "read" access. Switching, presets and refresh all answer 403, nothing reaches the sink and the
// route stays at its default 0.
void TestWebRemote::readOnlyPagesWatchButCannotSwitch() {
    protocol::MatrixModel model;
    RecordingCommandSink sink;
    presets::PresetTable table;
    table.setRows({{QStringLiteral("Lecture"), QStringLiteral("1,2"), QString()}});
    WebRemote remote(model, sink);
    remote.setPresetTable(&table);
    web::WebRemoteOptions options = localOptions();
    options.readOnlyWithoutCode = true;
    QVERIFY(remote.start(options));
    Browser browser(remote.serverPort());

    const Answer state = browser.get(QStringLiteral("/api/state"));
    QCOMPARE(state.status, 200);
    QCOMPARE(state.json.value("access").toString(), QStringLiteral("read"));
    QCOMPARE(
        browser.postJson(QStringLiteral("/api/switch"), {{"output", 1}, {"input", 1}, {"mode", 0}})
            .status,
        403);
    QCOMPARE(browser.postJson(QStringLiteral("/api/preset"), {{"row", 1}}).status, 403);
    QCOMPARE(browser.postJson(QStringLiteral("/api/refresh"), {}).status, 403);
    QVERIFY(sink.sent.isEmpty());
    QCOMPARE(model.route(1), quint8(0));
}

// The rows show the mode letters: mode 0 (all) uses '<', mode 1 (video) '[', mode 2 on a VGA model
// '(' and mode 3 (audio) '{'. Ports are padded to two digits, so input 0 is "00". On a 128x128
// model they take three digits, as in "A128<100!". video and audio say which half of the route
// table the switch changes.
void TestWebRemote::switchSendsThePanelCommandAndShowsWhatWasWritten_data() {
    QTest::addColumn<QString>("modelText");
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("audio");
    QTest::newRow("all") << "AV-8x4" << 2 << 5 << 0 << "A02<05!" << true << true;
    QTest::newRow("video") << "AV-8x4" << 4 << 8 << 1 << "A04[08!" << true << false;
    QTest::newRow("vga") << "VGA-8x4" << 1 << 3 << 2 << "A01(03!" << true << false;
    QTest::newRow("audio") << "AV-8x4" << 3 << 1 << 3 << "A03{01!" << false << true;
    QTest::newRow("input 0") << "AV-8x4" << 3 << 0 << 0 << "A03<00!" << true << true;
    QTest::newRow("three digits") << "128x128" << 128 << 100 << 0 << "A128<100!" << true << true;
}

// The model keeps video routes for outputs 1..outPorts and audio routes after them at outPorts +
// output. On AV-8x4 (four outputs), output 2 has video entry 2 and audio entry 6. The first remote
// has only a recording sink, so the model must stay at 7. The session's own remote writes to the
// fake port, and the model follows those bytes.
void TestWebRemote::switchSendsThePanelCommandAndShowsWhatWasWritten() {
    QFETCH(QString, modelText);
    QFETCH(int, output);
    QFETCH(int, input);
    QFETCH(int, mode);
    QFETCH(QString, command);
    QFETCH(bool, video);
    QFETCH(bool, audio);
    SerialSession line(modelText);
    protocol::MatrixModel &model = line.session.model();
    const int outPorts = model.outPorts();
    // Something routed before, so input 0 is a change too.
    model.setRoute(output, 7);
    model.setRoute(outPorts + output, 7);

    // Alone, the remote only sends: the model is not written on the page's word.
    RecordingCommandSink sink;
    WebRemote alone(model, sink);
    QVERIFY(alone.start(localOptions()));
    Browser first(alone.serverPort());
    QVERIFY(first.login());
    const QJsonObject body{{"output", output}, {"input", input}, {"mode", mode}};
    QCOMPARE(first.postJson(QStringLiteral("/api/switch"), body).status, 200);
    QCOMPARE(sink.lines(), QStringList{QStringLiteral("T ") + command});
    QCOMPARE(int(model.route(output)), 7);
    QCOMPARE(int(model.route(outPorts + output)), 7);

    // Through the session the command is written, and the model follows what was written.
    WebRemote &remote = line.session.web();
    QVERIFY(remote.start(localOptions()));
    Browser browser(remote.serverPort());
    QVERIFY(browser.login());
    QSignalSpy announced(&model, &protocol::MatrixModel::routeStateChanged);
    QCOMPARE(browser.postJson(QStringLiteral("/api/switch"), body).status, 200);
    // The fake port holds exactly the command and nothing else, since the stopped timers start no
    // read-back.
    QCOMPARE(line.comm.written(), command.toLatin1());
    QCOMPARE(int(model.route(output)), video ? input : 7);
    QCOMPARE(int(model.route(outPorts + output)), audio ? input : 7);
    // One switch raises exactly one routeStateChanged, which is what the window and the pages
    // redraw from.
    QCOMPARE(announced.count(), 1); // the window's panel and the pages redraw from it
}

// Port and mode checks answer 400, and so do fractions, numbers given as text, huge numbers,
// missing fields and bodies that are not a JSON object. A body over the limit answers 413 and
// another origin 403. The preset rows refuse row 0, row 4 of a three-row table, the empty row 2
// and row 3, whose "9,1" names output 9 on a four-output switcher.
void TestWebRemote::badRequestsChangeNothing_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<int>("status");
    const QByteArray self = "self";
    QTest::newRow("output 0") << "/api/switch" << QByteArray(R"({"output":0,"input":1,"mode":0})")
                              << self << 400;
    QTest::newRow("output beyond model")
        << "/api/switch" << QByteArray(R"({"output":5,"input":1,"mode":0})") << self << 400;
    QTest::newRow("input beyond model")
        << "/api/switch" << QByteArray(R"({"output":1,"input":9,"mode":0})") << self << 400;
    QTest::newRow("negative input")
        << "/api/switch" << QByteArray(R"({"output":1,"input":-1,"mode":0})") << self << 400;
    QTest::newRow("mode 4") << "/api/switch" << QByteArray(R"({"output":1,"input":1,"mode":4})")
                            << self << 400;
    QTest::newRow("fraction") << "/api/switch" << QByteArray(R"({"output":1.5,"input":1,"mode":0})")
                              << self << 400;
    QTest::newRow("text number") << "/api/switch"
                                 << QByteArray(R"({"output":"1","input":1,"mode":0})") << self
                                 << 400;
    QTest::newRow("huge number") << "/api/switch"
                                 << QByteArray(R"({"output":1e300,"input":1,"mode":0})") << self
                                 << 400;
    QTest::newRow("missing field")
        << "/api/switch" << QByteArray(R"({"output":1,"input":1})") << self << 400;
    QTest::newRow("not json") << "/api/switch" << QByteArray("output=1&input=2") << self << 400;
    QTest::newRow("json array") << "/api/switch" << QByteArray("[1,2,0]") << self << 400;
    // A valid switch padded with a 5000-character extra field, so only its size can cause the
    // refusal.
    QTest::newRow("body too large")
        << "/api/switch"
        << QByteArray(R"({"output":1,"input":1,"mode":0,"x":")") + QByteArray(5000, 'x') + "\"}"
        << self << 413;
    QTest::newRow("other site") << "/api/switch" << QByteArray(R"({"output":1,"input":1,"mode":0})")
                                << QByteArray("http://evil.example") << 403;
    QTest::newRow("preset row 0") << "/api/preset" << QByteArray(R"({"row":0})") << self << 400;
    QTest::newRow("preset beyond list")
        << "/api/preset" << QByteArray(R"({"row":4})") << self << 400;
    QTest::newRow("empty preset row") << "/api/preset" << QByteArray(R"({"row":2})") << self << 400;
    QTest::newRow("preset outside the switcher")
        << "/api/preset" << QByteArray(R"({"row":3})") << self << 400;
    // A login from another origin is refused too, even with the right code.
    QTest::newRow("login from other site")
        << "/api/login" << QByteArray(R"({"code":"4711-lectern"})")
        << QByteArray("http://evil.example") << 403;
}

// Each row starts from a fresh remote and a logged-in browser. After the one bad request, nothing
// may have been sent, every route entry from 1 to 16 must still be 0, and a normal state request
// must still answer 200.
void TestWebRemote::badRequestsChangeNothing() {
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, origin);
    QFETCH(int, status);
    protocol::MatrixModel model;
    model.ApplyMtrxKind(QStringLiteral("VGA-8x4"));
    RecordingCommandSink sink;
    sink.inPorts = 8; // the session's sink knows the switcher
    sink.outPorts = 4;
    presets::PresetTable table;
    table.setRows({{QStringLiteral("Lecture"), QStringLiteral("1,2"), QString()},
                   {QStringLiteral("Empty"), QString(), QString()},
                   {QStringLiteral("Stage"), QStringLiteral("1,2 9,1"), QString()}});
    WebRemote remote(model, sink);
    remote.setPresetTable(&table);
    QVERIFY(remote.start(localOptions()));
    Browser browser(remote.serverPort());
    QVERIFY(browser.login());

    QCOMPARE(browser.post(path, body, origin).status, status);
    QVERIFY(sink.sent.isEmpty());
    for (int p = 1; p <= 16; ++p)
        QCOMPARE(model.route(p), quint8(0));
    // The server is still there for good requests.
    QCOMPARE(browser.get(QStringLiteral("/api/state")).status, 200);
}

// The state lists each preset with its 1-based row, its name and its routes as [output, input]
// pairs. Posting a row sends that row's commands, followed by a last "*!" line.
void TestWebRemote::presetRunsTheRowAndAsksForTheState() {
    protocol::MatrixModel model;
    model.ApplyMtrxKind(QStringLiteral("VGA-8x4"));
    model.setDeviceId(QStringLiteral("A"));
    RecordingCommandSink sink;
    presets::PresetTable table;
    table.setRows({{QStringLiteral("Lecture"), QStringLiteral("1,2 3,4"), QString()},
                   {QStringLiteral("Film"), QStringLiteral("2,1"), QString()}});
    WebRemote remote(model, sink);
    remote.setPresetTable(&table);
    QVERIFY(remote.start(localOptions()));
    Browser browser(remote.serverPort());
    QVERIFY(browser.login());

    const Answer state = browser.get(QStringLiteral("/api/state"));
    const QJsonArray rows = state.json.value("presets").toArray();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(1).toObject().value("name").toString(), QStringLiteral("Film"));
    QCOMPARE(rows.at(1).toObject().value("row").toInt(), 2);
    // What each preset switches, as output/input pairs, for the page to confirm and check.
    QCOMPARE(rows.at(0).toObject().value("routes").toArray(),
             (QJsonArray{QJsonArray{1, 2}, QJsonArray{3, 4}}));
    QCOMPARE(rows.at(1).toObject().value("routes").toArray(), onePair(2, 1));

    QCOMPARE(browser.postJson(QStringLiteral("/api/preset"), {{"row", 2}}).status, 200);
    // At least two lines: one or more commands for the row, and then "*!".
    QVERIFY(sink.sent.size() >= 2);
    QCOMPARE(sink.sent.last().text, QStringLiteral("*!"));
    // The executor's own commands for row 2 come first.
    RecordingCommandSink expected;
    presets::SwitchByPreset(QStringLiteral("2,1"), QStringLiteral("A"), expected);
    QCOMPARE(sink.lines().mid(0, sink.sent.size() - 1), expected.lines());
}

// Output 2 is locked by the station before the remote starts, and the first pushed state already
// lists it. A switch to a locked output answers 409 with "output-locked" and sends nothing, while
// other outputs switch. Taking lock 4 under another owner and releasing lock 2 under its own owner
// reaches the page, and output 2 then switches.
void TestWebRemote::lockedOutputsAreShownAndNotSwitched() {
    protocol::MatrixModel model;
    model.ApplyMtrxKind(QStringLiteral("VGA-8x4"));
    model.setDeviceId(QStringLiteral("A"));
    router::OutputLocks locks;
    QVERIFY(locks.lock(2, router::OutputLocks::kStation));
    RecordingCommandSink sink;
    WebRemote remote(model, sink);
    remote.setOutputLocks(&locks);
    QVERIFY(remote.start(localOptions()));
    Browser browser(remote.serverPort());
    QVERIFY(browser.login());
    Page page(remote.serverPort(), browser.cookieHeader(), QString::fromLatin1(browser.origin()));
    QVERIFY(page.nextState(0));
    QCOMPARE(intList(page.states.last().value("locks")), QList<int>{2});

    // A locked output is refused with its own answer; nothing is sent or written.
    const Answer refused =
        browser.postJson(QStringLiteral("/api/switch"), {{"output", 2}, {"input", 3}, {"mode", 0}});
    QCOMPARE(refused.status, 409);
    QCOMPARE(refused.json.value("error").toString(), QStringLiteral("output-locked"));
    QVERIFY(sink.lines().isEmpty());
    QCOMPARE(int(model.route(2)), 0);
    // Other outputs still switch.
    QCOMPARE(
        browser.postJson(QStringLiteral("/api/switch"), {{"output", 1}, {"input", 3}, {"mode", 0}})
            .status,
        200);
    QCOMPARE(sink.lines(), QStringList{QStringLiteral("T A01<03!")});

    // Taking and releasing a lock reaches the page, and a released output switches again.
    QVERIFY(locks.lock(4, QStringLiteral("panel-1")));
    QVERIFY(locks.unlock(2, router::OutputLocks::kStation));
    // The waits here have no explicit timeout, so qWaitFor's default applies. The lock change
    // arrives as a pushed state and not at once.
    QVERIFY(QTest::qWaitFor(
        [&] { return intList(page.states.last().value("locks")) == QList<int>{4}; }));
    QCOMPARE(
        browser.postJson(QStringLiteral("/api/switch"), {{"output", 2}, {"input", 3}, {"mode", 0}})
            .status,
        200);
    QCOMPARE(sink.lines().last(), QStringLiteral("T A02<03!"));
}

// Output 4 is locked, and take mode starts off. Turning it on from the window side pushes takeMode
// true, and a lone switch then answers 409 with "take-mode". A take is checked as a whole: one
// locked output (409, naming output 4), a repeated output (400) or input 9 on an 8-input model
// (400) refuses all its crosspoints. An empty list is refused too.
void TestWebRemote::takeModeTakesArmedCrosspointsTogether() {
    protocol::MatrixModel model;
    model.ApplyMtrxKind(QStringLiteral("AV-8x8"));
    model.setDeviceId(QStringLiteral("A"));
    router::OutputLocks locks;
    QVERIFY(locks.lock(4, router::OutputLocks::kStation));
    router::TakeMode takeMode;
    RecordingCommandSink sink;
    WebRemote remote(model, sink);
    remote.setOutputLocks(&locks);
    remote.setTakeMode(&takeMode);
    QVERIFY(remote.start(localOptions()));
    Browser browser(remote.serverPort());
    QVERIFY(browser.login());
    Page page(remote.serverPort(), browser.cookieHeader(), QString::fromLatin1(browser.origin()));
    QVERIFY(page.nextState(0));
    QCOMPARE(page.states.last().value("takeMode").toBool(), false);

    // Turning take mode on in the window reaches the page; a lone switch is then refused.
    takeMode.setEnabled(true);
    QVERIFY(QTest::qWaitFor([&] { return page.states.last().value("takeMode").toBool(); }));
    const Answer lone =
        browser.postJson(QStringLiteral("/api/switch"), {{"output", 1}, {"input", 3}, {"mode", 0}});
    QCOMPARE(lone.status, 409);
    QCOMPARE(lone.json.value("error").toString(), QStringLiteral("take-mode"));
    QVERIFY(sink.lines().isEmpty());

    // A take with a locked output, a repeated output or a port out of range sends nothing, not
    // even its good crosspoints.
    auto take = [&](const QJsonArray &routes) {
        return browser.postJson(QStringLiteral("/api/take"), {{"mode", 0}, {"routes", routes}});
    };
    const Answer locked =
        take({QJsonObject{{"output", 1}, {"input", 3}}, QJsonObject{{"output", 4}, {"input", 2}}});
    QCOMPARE(locked.status, 409);
    QCOMPARE(locked.json.value("output").toInt(), 4);
    QCOMPARE(
        take({QJsonObject{{"output", 1}, {"input", 3}}, QJsonObject{{"output", 1}, {"input", 2}}})
            .status,
        400);
    QCOMPARE(take({QJsonObject{{"output", 1}, {"input", 9}}}).status, 400);
    QCOMPARE(take({}).status, 400);
    QVERIFY(sink.lines().isEmpty());
    QCOMPARE(int(model.route(1)), 0);

    // The armed crosspoints go out together, as the window's Take sends them.
    const QList<router::Crosspoint> armed{{3, 1}, {5, 2}};
    QCOMPARE(
        take({QJsonObject{{"output", 1}, {"input", 3}}, QJsonObject{{"output", 2}, {"input", 5}}})
            .status,
        200);
    // Mode 0 matches the take's "mode":0, and the port counts come from the model. Both routes fit
    // into a single command, so the take must send exactly that one line with the same hex flag.
    const QList<router::RouteCommand> expected = router::ComposeRouteCommands(
        armed, QStringLiteral("A"), 0, model.inPorts(), model.outPorts());
    QCOMPARE(expected.size(), qsizetype(1)); // one multi-switch command
    QCOMPARE(sink.sent.size(), qsizetype(1));
    QCOMPARE(sink.sent.first().text, expected.first().text);
    QCOMPARE(sink.sent.first().hexFlag, expected.first().hexFlag);
    // The model follows what is written to the switcher, and this sink writes nothing.
    QCOMPARE(int(model.route(1)), 0);
    QCOMPARE(int(model.route(2)), 0);

    // Take mode off: single switches again.
    takeMode.setEnabled(false);
    QVERIFY(QTest::qWaitFor([&] { return !page.states.last().value("takeMode").toBool(); }));
    QCOMPARE(
        browser.postJson(QStringLiteral("/api/switch"), {{"output", 3}, {"input", 2}, {"mode", 0}})
            .status,
        200);
}

void TestWebRemote::addressOutsideTheAllowListIsRefused() {
    protocol::MatrixModel model;
    RecordingCommandSink sink;
    WebRemote remote(model, sink);
    web::WebRemoteOptions options = localOptions();
    options.allowList = QStringLiteral("192.0.2.0/24");
    QVERIFY(remote.start(options));
    Browser browser(remote.serverPort());
    const Answer refused = browser.get(QStringLiteral("/"));
    QCOMPARE(refused.status, 0);
    QVERIFY(refused.error != QNetworkReply::NoError);

    options.allowList = QStringLiteral("192.0.2.0/24, 127.0.0.1");
    QVERIFY(remote.start(options));
    Browser allowed(remote.serverPort());
    QCOMPARE(allowed.get(QStringLiteral("/")).status, 200);
}

void TestWebRemote::webSocketChecksOriginAndCode() {
    protocol::MatrixModel model;
    RecordingCommandSink sink;
    WebRemote remote(model, sink);
    QVERIFY(remote.start(localOptions()));
    const quint16 port = remote.serverPort();
    Browser browser(port);
    QVERIFY(browser.login());

    // Three pages that must be refused: one with no cookie, one from another origin and one with a
    // made-up session value. The fourth uses the logged-in browser's cookie and origin.
    Page noCode(port, QByteArray(), QString::fromLatin1(browser.origin()));
    Page otherSite(port, browser.cookieHeader(), QStringLiteral("http://evil.example"));
    Page forgedCookie(port, QByteArray(WebRemote::kSessionCookie) + "=forged",
                      QString::fromLatin1(browser.origin()));
    Page good(port, browser.cookieHeader(), QString::fromLatin1(browser.origin()));
    QVERIFY(good.nextState(0));
    // An accepted page gets the layout first and then the state.
    QCOMPARE(good.kinds, (QStringList{QStringLiteral("layout"), QStringLiteral("state")}));
    for (Page *refused : {&noCode, &otherSite, &forgedCookie}) {
        // Each refused page is closed without a single state message.
        QVERIFY(QTest::qWaitFor([&] { return refused->closed; }, 10000));
        QVERIFY(refused->states.isEmpty());
    }
    // Only the accepted socket counts as a page.
    QCOMPARE(remote.pageCount(), 1);
}

// Page a is logged in, and page b only watches, which is allowed because readOnlyWithoutCode is
// set. The layout's inNames starts at input 0, so index 1 is "Lectern PC", and the unnamed input 2
// falls back to its number. outNames starts at output 1 and always has outPorts entries, here 4,
// even though only one name was given.
void TestWebRemote::everyPageSeesEveryChange() {
    SerialSession line(QStringLiteral("VGA-8x4"));
    protocol::MatrixModel &model = line.session.model();
    WebRemote &remote = line.session.web();
    remote.setPortNames({QStringLiteral("Off"), QStringLiteral("Lectern PC")},
                        {QStringLiteral("Projector")});
    web::WebRemoteOptions options = localOptions();
    options.readOnlyWithoutCode = true;
    QVERIFY(remote.start(options));
    const quint16 port = remote.serverPort();
    Browser browser(port);
    QVERIFY(browser.login());
    Page a(port, browser.cookieHeader(), QString::fromLatin1(browser.origin()));
    Page b(port, QByteArray(), QString::fromLatin1(browser.origin())); // watching only
    QVERIFY(a.nextState(0));
    QVERIFY(b.nextState(0));
    const QJsonObject first = a.layouts.last();
    QCOMPARE(first.value("inNames").toArray().at(1).toString(), QStringLiteral("Lectern PC"));
    QCOMPARE(first.value("inNames").toArray().at(2).toString(), QStringLiteral("2"));
    QCOMPARE(first.value("outNames").toArray().at(0).toString(), QStringLiteral("Projector"));
    QCOMPARE(first.value("outNames").toArray().size(), 4);

    // A single route entry written without announcing the whole state reaches them too.
    model.setRoute(3, 6);
    QVERIFY(a.nextState(1));
    QVERIFY(b.nextState(1));
    // One entry per output, starting at output 1, so route 3 to input 6 shows up as index 2.
    QCOMPARE(intList(a.states.last().value("video")), (QList<int>{0, 0, 6, 0}));
    QCOMPARE(intList(b.states.last().value("video")), (QList<int>{0, 0, 6, 0}));

    // A switch from one page reaches the other once it was written.
    QCOMPARE(
        browser.postJson(QStringLiteral("/api/switch"), {{"output", 1}, {"input", 2}, {"mode", 3}})
            .status,
        200);
    QVERIFY(b.nextState(2));
    QCOMPARE(intList(b.states.last().value("audio")), (QList<int>{2, 0, 0, 0}));

    // Changes made elsewhere through the session: a command of the window or a router client,
    // and bytes a relay client had passed to the port.
    line.session.dispatcher().SendCommand(QStringLiteral("A04<02!"), false);
    QVERIFY(a.nextState(a.states.size()));
    QCOMPARE(intList(a.states.last().value("video")), (QList<int>{0, 0, 6, 2}));
    QVERIFY(line.session.dispatcher().SendSerial("A02[01!"));
    QVERIFY(b.nextState(b.states.size()));
    QVERIFY(QTest::qWaitFor([&] {
        return intList(b.states.last().value("video")) == QList<int>{0, 1, 6, 2};
    }));

    // A new model reaches the pages with its port counts.
    model.ApplyMtrxKind(QStringLiteral("AV-16x16"));
    QVERIFY(a.nextState(a.states.size()));
    QCOMPARE(a.kinds.mid(a.kinds.size() - 2),
             (QStringList{QStringLiteral("layout"), QStringLiteral("state")}));
    QCOMPARE(a.layouts.last().value("outPorts").toInt(), 16);
    QCOMPARE(a.layouts.last().value("model").toString(), QStringLiteral("AV-16x16"));
    QCOMPARE(a.states.last().value("video").toArray().size(), 16);
}

void TestWebRemote::layoutGoesOutOnConnectAndWhenItChanges() {
    SerialSession line(QStringLiteral("VGA-8x4"));
    protocol::MatrixModel &model = line.session.model();
    WebRemote &remote = line.session.web();
    presets::PresetTable table;
    // The trailing '<' of "3,4<" is not part of the routes the layout shows, and the empty second
    // row is left out of the presets.
    table.setRows({{QStringLiteral("Lecture"), QStringLiteral("1,2 3,4<"), QString()},
                   {QStringLiteral("Empty"), QString(), QString()}});
    remote.setPresetTable(&table);
    remote.setOutputLocks(&line.session.locks());
    remote.setTakeMode(&line.session.takeMode());
    const QStringList inNames{QStringLiteral("Off"), QStringLiteral("Lectern PC")};
    const QStringList outNames{QStringLiteral("Projector")};
    remote.setPortNames(inNames, outNames);
    QVERIFY(remote.start(localOptions()));
    Browser browser(remote.serverPort());
    QVERIFY(browser.login());
    Page page(remote.serverPort(), browser.cookieHeader(), QString::fromLatin1(browser.origin()));
    QVERIFY(page.nextState(0));
    const QStringList layoutThenState{QStringLiteral("layout"), QStringLiteral("state")};
    QCOMPARE(page.kinds, layoutThenState);
    // The layout carries the model, the port counts and names, the device id, the preset file and
    // the presets. No routing is in it.
    QCOMPARE(keys(page.layouts.first()),
             (QStringList{"deviceId", "inNames", "inPorts", "model", "outNames", "outPorts",
                          "presetFile", "presets", "type"}));
    const QJsonArray presetRows = page.layouts.first().value("presets").toArray();
    QCOMPARE(presetRows.size(), 1); // the empty row offers nothing
    QCOMPARE(presetRows.at(0).toObject().value("routes").toArray(),
             (QJsonArray{QJsonArray{1, 2}, QJsonArray{3, 4}}));

    // Routing, locks and take mode come as state alone.
    model.setRoute(2, 5);
    QVERIFY(page.nextState(1));
    QVERIFY(line.session.locks().lock(3, router::OutputLocks::kStation));
    QVERIFY(page.nextState(2));
    QCOMPARE(intList(page.states.last().value("locks")), QList<int>{3});
    line.session.takeMode().setEnabled(true);
    QVERIFY(page.nextState(3));
    QVERIFY(page.states.last().value("takeMode").toBool());
    // Port names set again as they were change nothing of the layout.
    remote.setPortNames(inNames, outNames);
    model.setRoute(1, 1);
    QVERIFY(page.nextState(4));
    QCOMPARE(page.layouts.size(), 1);
    // Output 1 now takes input 1 and output 2 input 5.
    QCOMPARE(intList(page.states.last().value("video")), (QList<int>{1, 5, 0, 0}));
    // A status reply of the switcher is counted even when it changes no route, so a page can
    // tell the switcher's answer from the routing the program noted when it sent a command.
    const qint64 replies = page.states.last().value("statusReplies").toInteger();
    // "x" routes nothing, yet statusReplies goes up by exactly one. A page can therefore tell the
    // switcher's answer from the routing noted when a command was sent.
    model.noteStatusReply(QStringLiteral("x"));
    QVERIFY(page.nextState(5));
    QCOMPARE(page.states.last().value("statusReplies").toInteger(), replies + 1);
    QCOMPARE(page.layouts.size(), 1);

    // Each change of the layout: the layout, then the state, once.
    const QList<std::pair<const char *, std::function<void()>>> changes{
        {"port names", [&] { remote.setPortNames(inNames, {QStringLiteral("Main projector")}); }},
        {"device address", [&] { model.setDeviceId(QStringLiteral("B")); }},
        {"preset edited",
         [&] {
             // setRow counts rows from 1 here, as the page's row numbers do. It replaces the first
             // row, which is why presets.at(0) later holds [[4, 1]].
             table.setRow(1, {QStringLiteral("Lecture"), QStringLiteral("4 1"), QString()});
         }},
        {"model", [&] { model.ApplyMtrxKind(QStringLiteral("AV-16x16")); }},
    };
    for (const auto &[what, change] : changes) {
        const qsizetype seen = page.kinds.size();
        change();
        QVERIFY2(page.nextState(page.states.size()), what);
        QCOMPARE(page.kinds.mid(seen), layoutThenState);
    }
    // The last layout reflects all four changes. On the 16x16 model inNames has 17 entries, one
    // per input plus input 0.
    const QJsonObject layout = page.layouts.last();
    QCOMPARE(layout.value("outNames").toArray().at(0).toString(), QStringLiteral("Main projector"));
    QCOMPARE(layout.value("deviceId").toString(), QStringLiteral("B"));
    QCOMPARE(layout.value("presets").toArray().at(0).toObject().value("routes").toArray(),
             onePair(4, 1));
    QCOMPARE(layout.value("inPorts").toInt(), 16);
    QCOMPARE(layout.value("inNames").toArray().size(), 17);

    // No state message carries what the layout does.
    for (const QJsonObject &state : std::as_const(page.states)) {
        QCOMPARE(keys(state), (QStringList{"audio", "connection", "locks", "statusReplies",
                                           "takeMode", "type", "video"}));
    }
    // A page that comes now gets the layout as it stands.
    Page late(remote.serverPort(), browser.cookieHeader(), QString::fromLatin1(browser.origin()));
    QVERIFY(late.nextState(0));
    QCOMPARE(late.kinds, layoutThenState);
    QCOMPARE(late.texts.first(), page.texts.at(page.kinds.lastIndexOf(QStringLiteral("layout"))));
}

// The logged-in page sees the link's name ("COM1" from the fake port). A page that only watches
// gets just the link's kind and readiness, both in pushed states and in /api/state.
void TestWebRemote::linkNameReachesOnlySignedInPages() {
    SerialSession line(QStringLiteral("VGA-8x4"));
    WebRemote &remote = line.session.web();
    remote.setConnectionKind(QStringLiteral("serial"));
    web::WebRemoteOptions options = localOptions();
    options.readOnlyWithoutCode = true;
    QVERIFY(remote.start(options));
    const quint16 port = remote.serverPort();
    const QString name = line.session.model().linkName();
    QCOMPARE(name, QStringLiteral("COM1"));
    Browser signedIn(port);
    QVERIFY(signedIn.login());
    Browser visitor(port);
    const QString origin = QString::fromLatin1(signedIn.origin());
    Page full(port, signedIn.cookieHeader(), origin);
    Page watcher(port, QByteArray(), origin);
    QVERIFY(full.nextState(0));
    QVERIFY(watcher.nextState(0));
    QCOMPARE(full.states.last().value("connection").toObject().value("name").toString(), name);
    const QJsonObject seen = watcher.states.last().value("connection").toObject();
    QCOMPARE(keys(seen), (QStringList{"kind", "ready"}));
    QCOMPARE(seen.value("kind").toString(), QStringLiteral("serial"));
    QCOMPARE(seen.value("ready").toBool(), true);

    // Pushes of both kinds: a change of the link and of the routing.
    line.comm.startResult = -1;
    line.comm.lose();
    QVERIFY(QTest::qWaitFor([&] {
        return !watcher.states.last().value("connection").toObject().value("ready").toBool() &&
               !full.states.last().value("connection").toObject().value("ready").toBool();
    }));
    QCOMPARE(full.states.last().value("connection").toObject().value("name").toString(), name);
    const qsizetype watched = watcher.states.size();
    const qsizetype had = full.states.size();
    // A routing push after the link change: the watcher must get it too, without the name.
    line.session.model().setRoute(2, 3);
    QVERIFY(watcher.nextState(watched));
    QVERIFY(full.nextState(had));
    QCOMPARE(full.states.last().value("connection").toObject().value("name").toString(), name);
    // At least four texts (layout, first state, link down, route change), and none of them may
    // contain the name.
    QVERIFY(watcher.texts.size() >= 4);
    for (const QString &text : std::as_const(watcher.texts))
        QVERIFY2(!text.contains(name), qPrintable(text));

    // The same for the one-request state.
    const Answer read = visitor.get(QStringLiteral("/api/state"));
    QCOMPARE(read.status, 200);
    QCOMPARE(read.json.value("access").toString(), QStringLiteral("read"));
    QVERIFY(!read.body.contains(name.toUtf8()));
    QCOMPARE(keys(read.json.value("connection").toObject()), (QStringList{"kind", "ready"}));
    const Answer all = signedIn.get(QStringLiteral("/api/state"));
    QCOMPARE(all.json.value("connection").toObject().value("name").toString(), name);
    // It answers layout and state in one object.
    for (const char *key : {"model", "inNames", "outNames", "presets", "video", "locks"})
        QVERIFY2(all.json.contains(QLatin1String(key)), key);
}

// Each row is one action a page can take: a single switch, a take, a preset and a refresh.
void TestWebRemote::actionsWhileTheLinkIsDownAreRefused_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("tap") << "/api/switch" << QByteArray(R"({"output":2,"input":3,"mode":0})");
    QTest::newRow("take") << "/api/take"
                          << QByteArray(R"({"mode":0,"routes":[{"output":2,"input":3}]})");
    QTest::newRow("preset") << "/api/preset" << QByteArray(R"({"row":1})");
    QTest::newRow("refresh") << "/api/refresh" << QByteArray("{}");
}

// While the port is lost, each action answers 503 with "link-down". The fake port, the session's
// sent log and route 2 all stay as they were. After the port is reopened and the page sees the
// link ready again, the same request answers 200 and more bytes reach the port.
void TestWebRemote::actionsWhileTheLinkIsDownAreRefused() {
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    SerialSession line(QStringLiteral("VGA-8x4"));
    // Route 2 starts at input 1, so an action that slipped through would show up as a changed
    // route.
    line.session.model().setRoute(2, 1);
    presets::PresetTable table;
    table.setRows({{QStringLiteral("Lecture"), QStringLiteral("1,5 2,6"), QString()}});
    WebRemote &remote = line.session.web();
    remote.setPresetTable(&table);
    remote.setConnectionKind(QStringLiteral("serial"));
    QVERIFY(remote.start(localOptions()));
    Browser browser(remote.serverPort());
    QVERIFY(browser.login());
    Page page(remote.serverPort(), browser.cookieHeader(), QString::fromLatin1(browser.origin()));
    QVERIFY(page.nextState(0));
    const QJsonObject up = page.states.last().value("connection").toObject();
    QCOMPARE(up.value("ready").toBool(), true);
    QCOMPARE(up.value("name").toString(), QStringLiteral("COM1"));

    // The port goes away: every page hears of it, and actions are refused unsent.
    line.comm.startResult = -1;
    line.comm.lose();
    QVERIFY(QTest::qWaitFor([&] {
        return !page.states.last().value("connection").toObject().value("ready").toBool();
    }));
    QCOMPARE(page.states.last().value("connection").toObject().value("name").toString(),
             QStringLiteral("COM1"));
    const QByteArray before = line.comm.written();
    const QStringList logged = line.session.log().sent();
    const Answer refused = browser.post(path, body);
    QCOMPARE(refused.status, 503);
    QCOMPARE(refused.json.value("error").toString(), QStringLiteral("link-down"));
    QCOMPARE(line.comm.written(), before);
    QCOMPARE(line.session.log().sent(), logged);
    QCOMPARE(int(line.session.model().route(2)), 1);

    // Back: the pages hear of it and the action goes out.
    line.comm.startResult = 1;
    line.session.dispatcher().OpenComm(0, 9600);
    QVERIFY(QTest::qWaitFor(
        [&] { return page.states.last().value("connection").toObject().value("ready").toBool(); }));
    QCOMPARE(browser.post(path, body).status, 200);
    QVERIFY(line.comm.written().size() > before.size());
}

// Runs end to end. A simulated switcher listens on a pseudo-terminal, and a real QtSerialPort
// opens its device, so bytes travel both ways. The remote uses the session's dispatcher as its
// command sink, which means its commands are really written. bytesReceived collects everything the
// simulator got, and the page shows routes only once the model has taken them in.
void TestWebRemote::switchReachesTheSwitcherAndItsReplyEveryPage() {
    simulator::SimulatorPty sim(QStringLiteral("VGA-8x4"), QLatin1Char('A'));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QByteArray onLine;
    connect(&sim, &simulator::SimulatorPty::bytesReceived, this,
            [&onLine](const QByteArray &bytes) { onLine += bytes; });

    settings::SystemData data;
    data.UseRS232 = true;
    protocol::QtSerialPort comm;
    protocol::QtTcpClient tcp;
    session::MatrixSession session(data, comm, tcp);
    session.model().ApplyMtrxKind(QStringLiteral("VGA-8x4"));
    session.model().setDeviceId(QStringLiteral("A"));
    QVERIFY(session.dispatcher().OpenPort(sim.devicePath(), 9600));
    presets::PresetTable table;
    table.setRows({{QStringLiteral("Lecture"), QStringLiteral("1,5 2,6"), QString()}});

    WebRemote remote(session.model(), session.dispatcher());
    remote.setPresetTable(&table);
    QVERIFY(remote.start(localOptions()));
    const quint16 port = remote.serverPort();
    Browser browser(port);
    QVERIFY(browser.login());
    Page page(port, browser.cookieHeader(), QString::fromLatin1(browser.origin()));
    QVERIFY(page.nextState(0));

    QCOMPARE(
        browser.postJson(QStringLiteral("/api/switch"), {{"output", 2}, {"input", 3}, {"mode", 0}})
            .status,
        200);
    // The command must reach the simulator byte for byte. Real I/O gets a 10 s wait.
    QVERIFY(QTest::qWaitFor([&] { return onLine.contains("A02<03!"); }, 10000));
    QCOMPARE(sim.simulator().video(2), 3);
    QVERIFY(page.nextState(1));
    // The state's video list starts at output 1, so index 1 is output 2, now on input 3.
    QCOMPARE(intList(page.states.last().value("video")).at(1), 3);

    // A preset goes to the switcher, and its status reply lights the preset's routes on the page.
    QCOMPARE(browser.postJson(QStringLiteral("/api/preset"), {{"row", 1}}).status, 200);
    // The preset's routes "1,5 2,6" appear on the page only after the switcher's status reply. The
    // test waits for outputs 1 and 2 to show inputs 5 and 6.
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The emptiness check comes first because last() needs at least one state.
            return !page.states.isEmpty() &&
                   intList(page.states.last().value("video")).mid(0, 2) == QList<int>{5, 6};
        },
        10000));
    QCOMPARE(sim.simulator().video(1), 5);
    QCOMPARE(sim.simulator().video(2), 6);
}

// QTEST_MAIN provides the application object and event loop that the sockets, the server and the
// waits need. The class is declared in this file with Q_OBJECT, so its moc output is included at
// the end.
QTEST_MAIN(TestWebRemote)
#include "tst_webremote.moc"
