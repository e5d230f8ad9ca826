/*
 * Serves the web remote: fixed embedded page files, a small JSON API and WebSocket pushes of the
 * matrix state. start() checks the code hash and the allow list, then binds a GuardedTcpServer
 * under an HttpFront and loads saved sign-ins. HttpFront passes upgrades to mayOpenWebSocket() and
 * every other request to handleRequest(), which checks the address, Host and Origin before routing
 * by path. A sign-in hashes the code on a pool thread and answers the socket directly. Model and
 * table signals only mark work, and a zero-interval single-shot timer gathers them into one
 * push().
 */
#include "webremote.h"

#include "accesscode.h"
#include "hostcheck.h"
#include "presets/presettable.h"
#include "presets/switchbypreset.h"
#include "protocol/commandsink.h"
#include "protocol/composer.h"
#include "protocol/matrixmodel.h"
#include "protocol/timer.h"
#include "router/routecommands.h"
#include "settings/valuestore.h"
#include "util/portnames.h"
#include "webconfig.h"

#include <QAbstractHttpServer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QWebSocket>
#include <algorithm>
#include <cmath>

namespace web {

namespace {

using Status = QHttpServerResponder::StatusCode;

// A page that does not read its WebSocket is dropped once this much waits for it.
constexpr qint64 kMaxPageBacklog = 1 << 20;
// Used as the cap both for a whole message and for a single frame that a page may send over its
// WebSocket (see onWebSocket()).
constexpr int kMaxIncomingMessage = 1024;

// The only files served: a fixed table of embedded resources, never a path from the request.
struct PageFile {
    // Compared exactly with the request URL's path, with no prefix matching or case folding.
    const char *path;
    // A Qt resource path, opened at each request. If it cannot be opened, the answer is 404.
    const char *resource;
    // Sent as the response's Content-Type.
    const char *mimeType;
};
// "/" and "/index.html" serve the same page. A path not listed here falls through to the API
// paths.
constexpr PageFile kPageFiles[] = {
    {"/", ":/web/index.html", "text/html; charset=utf-8"},
    {"/index.html", ":/web/index.html", "text/html; charset=utf-8"},
    {"/app.js", ":/web/app.js", "text/javascript; charset=utf-8"},
    {"/grid.js", ":/web/grid.js", "text/javascript; charset=utf-8"},
    {"/list.js", ":/web/list.js", "text/javascript; charset=utf-8"},
    {"/presets.js", ":/web/presets.js", "text/javascript; charset=utf-8"},
    {"/app.css", ":/web/app.css", "text/css; charset=utf-8"},
    {"/grid.css", ":/web/grid.css", "text/css; charset=utf-8"},
    {"/list.css", ":/web/list.css", "text/css; charset=utf-8"},
    {"/icon.svg", ":/web/icon.svg", "image/svg+xml"},
};

// Every JSON answer is compact and carries no-store, so browsers are told not to keep sign-in or
// state answers. The status defaults to 200.
QHttpServerResponse jsonResponse(const QJsonObject &object, Status status = Status::Ok) {
    QHttpServerResponse response(QByteArrayLiteral("application/json"),
                                 QJsonDocument(object).toJson(QJsonDocument::Compact), status);
    response.addHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    return response;
}

QHttpServerResponse errorResponse(Status status, const QString &reason) {
    // API errors all have the shape {"error":"reason"}, the same as the raw bodies written past
    // Qt's server.
    return jsonResponse(QJsonObject{{QStringLiteral("error"), reason}}, status);
}

// A whole number from a JSON body, or nothing when the value is missing or of another kind.
bool intValue(const QJsonObject &body, const char *key, int *out) {
    const QJsonValue v = body.value(QLatin1String(key));
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // Only JSON numbers count, so the string "3" fails. 3.0 passes as 3, while 2.5, NaN, infinity
    // and 2e6 fail. The 1e6 bound keeps the int conversion in range.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e6)
        return false;
    *out = int(d);
    return true;
}

// Returns the value of the first cookie named exactly `name`. Matching on name + '=' keeps a
// longer name with the same prefix from matching. For "a=1; s=xyz" and name "s" the result is
// "xyz"; with no such cookie it is empty.
QByteArray cookieValue(const QByteArray &header, const QByteArray &name) {
    for (const QByteArray &part : header.split(';')) {
        const QByteArray item = part.trimmed();
        if (item.startsWith(name + '='))
            return item.mid(name.size() + 1);
    }
    return QByteArray();
}

QByteArray tokenKey(const QByteArray &token) {
    // Sessions are stored and looked up under the hex SHA-256 of their token, always 64
    // characters, so neither the table nor the stored value holds the token itself.
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex();
}

// Names the access code the stored sign-ins were made under: a changed code ends them.
QString codeFingerprint(const QString &codeHash) {
    // Hashing the stored hash again gives a value that changes whenever the code changes, and
    // codeHash itself is never written beside the sessions.
    return QString::fromLatin1(
        QCryptographicHash::hash(codeHash.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The headers every answer of ours carries (those written past Qt's server too).
const QList<QPair<QByteArray, QByteArray>> &securityHeaders() {
    // Built once. checkCode() copies these into its raw responses, because those bypass
    // HttpFront::send().
    static const QList<QPair<QByteArray, QByteArray>> headers{
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Content-Security-Policy", "default-src 'self'; connect-src 'self'; "
                                    "img-src 'self' data:; frame-ancestors 'none'"}};
    return headers;
}

} // namespace

// Bridges Qt's HTTP server to WebRemote. It holds a reference to its owner, and WebRemote owns it
// through m_http. The GuardedTcpServer is created as its child, so destroying the front also
// destroys the listener.
class HttpFront : public QAbstractHttpServer {
public:
    HttpFront(WebRemote &owner) : m_owner(owner) {}

    // Every answer passing through here gets nosniff and the security headers. It is then written
    // through Qt's responder for this request and socket.
    static void send(const QHttpServerRequest &request, QTcpSocket *socket,
                     QHttpServerResponse &&response) {
        response.addHeader(QByteArrayLiteral("X-Content-Type-Options"),
                           QByteArrayLiteral("nosniff"));
        for (const auto &h : securityHeaders())
            response.addHeader(h.first, h.second);
        response.write(makeResponder(request, socket));
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override {
        // Qt 6.4 hands a WebSocket upgrade that a handler took (answering nothing) to its
        // WebSocket server, and drops the connection of one no handler took.
        if (request.value(QByteArrayLiteral("upgrade")).compare("websocket", Qt::CaseInsensitive) ==
            0)
            return m_owner.mayOpenWebSocket(request);
        // Every request that is not an upgrade counts as handled here, and WebRemote writes its
        // answer.
        m_owner.handleRequest(request, socket);
        return true;
    }
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override {
        send(request, socket, errorResponse(Status::NotFound, QStringLiteral("not-found")));
    }

private:
    WebRemote &m_owner;
};

// The push timer is single-shot with interval 0, so any number of signals within one event-loop
// turn lead to a single push(). Route, link and lock signals need only new state. Port counts,
// model kind and device id also change the layout.
WebRemote::WebRemote(protocol::MatrixModel &model, protocol::CommandSink &sink, QObject *parent)
    : QObject(parent), m_model(model), m_sink(sink) {
    m_pushTimer.setSingleShot(true);
    m_pushTimer.setInterval(0);
    connect(&m_pushTimer, &QTimer::timeout, this, &WebRemote::push);
    connect(&m_model, &protocol::MatrixModel::routeStateChanged, this, &WebRemote::schedulePush);
    connect(&m_model, &protocol::MatrixModel::routeEntryChanged, this, &WebRemote::schedulePush);
    connect(&m_model, &protocol::MatrixModel::portCountsChanged, this, &WebRemote::scheduleLayout);
    connect(&m_model, &protocol::MatrixModel::mtrxKindChanged, this, &WebRemote::scheduleLayout);
    connect(&m_model, &protocol::MatrixModel::deviceIdChanged, this, &WebRemote::scheduleLayout);
    connect(&m_model, &protocol::MatrixModel::linkChanged, this, &WebRemote::schedulePush);
    // Counted so a page can tell the switcher's answer (after a preset, say) from the program's
    // own bookkeeping of the commands it sent.
    connect(&m_model, &protocol::MatrixModel::statusReplyReceived, this, [this] {
        // The count goes out with every state message, so a page sees it rise when the switcher's
        // reply arrives.
        ++m_statusReplies;
        schedulePush();
    });
}

WebRemote::~WebRemote() {
    stop();
}

// The old lock source's connections to this object are dropped first, so only the current one
// triggers pushes. Passing null removes locks from the state.
void WebRemote::setOutputLocks(router::OutputLocks *locks) {
    if (m_locks)
        disconnect(m_locks, nullptr, this, nullptr);
    m_locks = locks;
    if (locks)
        connect(locks, &router::OutputLocks::lockChanged, this, &WebRemote::schedulePush);
    schedulePush();
}

// Handled like setOutputLocks(): only the current take mode's enabledChanged triggers pushes, and
// with null, takeMode reads false.
void WebRemote::setTakeMode(router::TakeMode *takeMode) {
    if (m_takeMode)
        disconnect(m_takeMode, nullptr, this, nullptr);
    m_takeMode = takeMode;
    if (takeMode)
        connect(takeMode, &router::TakeMode::enabledChanged, this, &WebRemote::schedulePush);
    schedulePush();
}

// Any change to rows, data or the file name may change the preset list in the layout, so these
// signals mark the layout dirty, not just the state.
void WebRemote::setPresetTable(presets::PresetTable *table) {
    if (m_presets)
        disconnect(m_presets, nullptr, this, nullptr);
    m_presets = table;
    if (table) {
        connect(table, &QAbstractItemModel::dataChanged, this, &WebRemote::scheduleLayout);
        connect(table, &QAbstractItemModel::modelReset, this, &WebRemote::scheduleLayout);
        connect(table, &QAbstractItemModel::rowsInserted, this, &WebRemote::scheduleLayout);
        connect(table, &QAbstractItemModel::rowsRemoved, this, &WebRemote::scheduleLayout);
        connect(table, &presets::PresetTable::presetFileNameChanged, this,
                &WebRemote::scheduleLayout);
    }
    scheduleLayout();
}

// The names are stored as given. util::PortName() picks from them each time the layout is built.
void WebRemote::setPortNames(const QStringList &inNames, const QStringList &outNames) {
    m_inNames = inNames;
    m_outNames = outNames;
    scheduleLayout();
}

void WebRemote::setConnectionKind(const QString &kind) {
    // An unchanged kind pushes nothing.
    if (kind == m_connectionKind)
        return;
    m_connectionKind = kind;
    schedulePush();
}

// Starts with stop(), so a second call restarts with the new options after dropping every page,
// pending check and in-memory session.
bool WebRemote::start(const WebRemoteOptions &options) {
    stop();
    m_error.clear();
    // Without a valid code hash no socket is bound, and the reason is kept in m_error.
    if (options.codeHash.isEmpty() || !IsAccessCodeHash(options.codeHash)) {
        m_error = tr("The web remote does not start: no access code is set. Set one first; "
                     "without it anyone on the network could switch the matrix.");
        return false;
    }
    QString bad;
    // On failure the error names the first entry that cannot be read, and nothing is listening
    // yet.
    if (!m_allow.parse(options.allowList, &bad)) {
        m_error = tr("The web remote does not start: '%1' in the allow list is neither an "
                     "address nor a subnet.")
                      .arg(bad);
        return false;
    }
    // If listen() fails below, the unique_ptr destroys the front and its child listener on return,
    // so nothing is left half-started.
    auto http = std::make_unique<HttpFront>(*this);
    // A factory set by setTimers() is used; otherwise Qt's.
    protocol::TimerFactory &timers = m_timers ? *m_timers : protocol::QtTimerFactory::instance();
    auto *tcp = new GuardedTcpServer(m_allow, options.limits, timers, http.get());
    if (!tcp->listen(options.address, options.port)) {
        m_error = tr("The web remote does not start: cannot listen on port %1 (%2).")
                      .arg(options.port)
                      .arg(tcp->errorString());
        return false;
    }
    // The front is bound only after listening succeeds. setHttpServer() lets a guard cut the
    // front's slots off a refused connection.
    http->bind(tcp);
    tcp->setHttpServer(http.get());
    // Connected after bind(), so it runs after the HTTP server's own newConnection handler, as
    // armFresh() requires.
    connect(tcp, &QTcpServer::newConnection, tcp, &GuardedTcpServer::armFresh);
    connect(http.get(), &QAbstractHttpServer::newWebSocketConnection, this,
            &WebRemote::onWebSocket);
    m_options = options;
    m_http = std::move(http);
    // The Host names are computed once per start, from the option hosts, the stored hosts and this
    // computer's own names. An address added later is not among them until the next start().
    m_hostNames = LocalHostNames(options.hosts + LoadWebConfig(store()).hosts);
    loadSessions();
    emit listeningChanged(true);
    return true;
}

void WebRemote::setTimers(protocol::TimerFactory *timers) {
    m_timers = timers;
}

void WebRemote::setClock(std::function<qint64()> clock) {
    m_clock = std::move(clock);
}

void WebRemote::setStore(settings::ValueStore *store) {
    m_store = store;
}

qint64 WebRemote::now() const {
    // A clock set by setClock() replaces wall time for session expiry and login back-off.
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

settings::ValueStore &WebRemote::store() {
    // A store set by setStore() is used. Otherwise one user store is created on first use and
    // kept.
    if (m_store)
        return *m_store;
    if (!m_ownStore)
        m_ownStore = settings::CreateUserStore();
    return *m_ownStore;
}

// A stored session survives only if it was saved under the same code fingerprint, has a
// 64-character key and has not expired. Once the access code changes, every stored sign-in is
// dropped.
void WebRemote::loadSessions() {
    m_sessions.clear();
    QString text;
    if (!settings::RegReadString(store(), QLatin1String(kSessionsValue), &text))
        return;
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    const bool sameCode =
        o.value(QLatin1String("code")).toString() == codeFingerprint(m_options.codeHash);
    const qint64 t = now();
    for (const QJsonValue &v : o.value(QLatin1String("sessions")).toArray()) {
        const QByteArray key = v.toObject().value(QLatin1String("token")).toString().toLatin1();
        // A missing expiry reads as 0, which is never after now, so that entry is dropped.
        const qint64 expiry = qint64(v.toObject().value(QLatin1String("expires")).toDouble());
        if (sameCode && key.size() == 64 && expiry > t)
            m_sessions.insert(key, expiry);
    }
    saveSessions(); // without the ended ones
}

// Rewrites the whole table, with the current code fingerprint, after every change.
void WebRemote::saveSessions() {
    QJsonArray list;
    for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it) {
        list.append(QJsonObject{{QStringLiteral("token"), QString::fromLatin1(it.key())},
                                {QStringLiteral("expires"), double(it.value())}});
    }
    const QJsonObject o{{QStringLiteral("code"), codeFingerprint(m_options.codeHash)},
                        {QStringLiteral("sessions"), list}};
    settings::RegWriteString(store(), QLatin1String(kSessionsValue),
                             QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

// Expired sessions are purged first. Then, while the table holds kMaxSessions or more, the one
// with the earliest expiry is evicted, which leaves room for the new one. The cookie gets the raw
// token; only its hash is stored, expiring kSessionSeconds from now.
QByteArray WebRemote::addSession() {
    const QByteArray token = RandomToken();
    const qint64 t = now();
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = it.value() <= t ? m_sessions.erase(it) : std::next(it);
    while (m_sessions.size() >= kMaxSessions) {
        auto oldest = m_sessions.begin();
        for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
            if (it.value() < oldest.value())
                oldest = it;
        }
        m_sessions.erase(oldest);
    }
    m_sessions.insert(tokenKey(token), t + kSessionSeconds * 1000);
    saveSessions();
    return token;
}

// The wait is the later of the peer's own block and the global one, minus now. At now t, with the
// peer blocked until t+3000 and the global block until t+5000, the wait is 5000 ms. It is zero
// when neither block lies in the future.
qint64 WebRemote::loginWait(const QByteArray &peer) const {
    const qint64 t = now();
    const qint64 own = m_tries.value(peer).until;
    return std::max<qint64>(0, std::max(own, m_globalTries.until) - t);
}

void WebRemote::noteLogin(const QByteArray &peer, bool right) {
    const qint64 t = now();
    if (right) {
        // A right code clears only this peer's record; the global record keeps its block until its
        // time passes.
        m_tries.remove(peer);
        return;
    }
    // Failures below `free` block nothing. The one that reaches `free` blocks for kFirstBackoffMs,
    // and each later one doubles the block, up to kMaxBackoffMs. With free 3, the third wrong code
    // waits kFirstBackoffMs, the fourth twice that and the fifth four times that.
    auto backOff = [t](Tries &tries, int free) {
        // Wrong codes long past are forgiven.
        if (t - tries.last > kMaxBackoffMs * 4)
            tries = Tries{};
        ++tries.failures;
        tries.last = t;
        if (tries.failures >= free) {
            // Capping the doublings at 20 bounds the shift before the min applies.
            const int doublings = std::min(tries.failures - free, 20);
            tries.until = t + std::min(kFirstBackoffMs << doublings, kMaxBackoffMs);
        }
    };
    // Every wrong code counts against both the address and the global record, so guesses spread
    // over many addresses still meet the global limit.
    backOff(m_tries[peer], kFreeTries);
    backOff(m_globalTries, kGlobalFreeTries);
    // Addresses whose last wrong code is long past are forgotten, so the table stays small.
    if (m_tries.size() > 4096) {
        for (auto it = m_tries.begin(); it != m_tries.end();)
            it = t - it.value().last > kMaxBackoffMs * 4 ? m_tries.erase(it) : std::next(it);
    }
}

void WebRemote::checkCode(const QString &code, const QHostAddress &peer, QTcpSocket *socket) {
    const QByteArray key = AddressKey(peer);
    // The slow hash runs on a pool thread with its own copies; the answer comes back here
    // through the watcher, which stop() deletes (the thread then finishes unheard).
    auto promise = std::make_shared<QPromise<bool>>();
    auto *watcher = new QFutureWatcher<bool>(this);
    // Registered under the peer's key, so handleRequest() refuses a second check from the same
    // address while this one runs, and counts the checks in flight against kMaxChecks.
    m_checks.insert(key, watcher);
    // The connection may close before the hash is done. The result then still counts toward
    // back-off, but nothing is written.
    QPointer<QTcpSocket> client(socket);
    const bool shortCode = IsShortAccessCode(code);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key, client, shortCode] {
        // A future that ended without a result counts as a wrong code.
        const bool right = watcher->future().resultCount() > 0 && watcher->future().result();
        m_checks.remove(key);
        watcher->deleteLater();
        noteLogin(key, right);
        // m_shortCode keeps later sign-ins with a short code from emitting shortCodeUsed again.
        if (right && shortCode && !m_shortCode) {
            m_shortCode = true;
            emit shortCodeUsed();
        }
        if (!client)
            return;
        auto headers = securityHeaders();
        QByteArray body = "{\"error\":\"wrong-code\"}";
        int status = 403;
        if (right) {
            status = 200;
            body = "{\"access\":\"full\"}";
            headers.append({"Set-Cookie", QByteArray(kSessionCookie) + '=' + addSession() +
                                              "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
                                              QByteArray::number(kSessionSeconds)});
        }
        // Written raw with keep-alive, because this request was never answered through Qt's
        // responder. It carries the security headers added by hand and, on success, the session
        // cookie.
        client->write(RawResponse(status, {}, body, headers, true));
    });
    // The watcher gets the future before the task is queued, so even a result that comes at once
    // reaches finished.
    watcher->setFuture(promise->future());
    promise->start();
    const QString hash = m_options.codeHash;
    // The task holds only its own copies of the code and hash, never this object.
    QThreadPool::globalInstance()->start([promise, code, hash] {
        promise->addResult(VerifyAccessCode(code, hash));
        promise->finish();
    });
}

void WebRemote::stop() {
    const bool wasListening = isListening();
    const bool hadPages = !m_pages.isEmpty();
    for (const Page &page : std::as_const(m_pages)) {
        // Each page is disconnected from this object before it is aborted. Otherwise its
        // disconnected handler would remove entries from m_pages during this loop.
        page.socket->disconnect(this);
        page.socket->abort();
        page.socket->deleteLater();
    }
    m_pages.clear();
    // Codes being checked are not answered: their connections go with the server.
    qDeleteAll(m_checks);
    m_checks.clear();
    // Only the in-memory table is cleared; the stored sessions remain for loadSessions() at the
    // next start().
    m_sessions.clear();
    // Destroying the front also destroys its child listener, which stops listening.
    m_http.reset();
    if (hadPages)
        emit pageCountChanged(0);
    if (wasListening)
        emit listeningChanged(false);
}

bool WebRemote::isListening() const {
    // Listening means the front exists and the first server bound to it is listening; start()
    // binds exactly one.
    return m_http && !m_http->servers().isEmpty() && m_http->servers().first()->isListening();
}

quint16 WebRemote::serverPort() const {
    return isListening() ? m_http->servers().first()->serverPort() : 0;
}

// A token whose hash names a session that has not expired gives full access. Otherwise
// readOnlyWithoutCode chooses read-only or none. An unknown token looks up as 0, which is never
// after now.
WebRemote::Access WebRemote::accessOf(const QByteArray &cookieHeader) const {
    const QByteArray token = cookieValue(cookieHeader, QByteArray(kSessionCookie));
    if (!token.isEmpty() && m_sessions.value(tokenKey(token)) > now())
        return Access::Full;
    return m_options.readOnlyWithoutCode ? Access::ReadOnly : Access::None;
}

bool WebRemote::originMatches(const QByteArray &origin, const QByteArray &host) const {
    // The Host must be one of ours first; only then is the Origin compared with it.
    return hostAllowed(host) && OriginMatchesHost(origin, host);
}

bool WebRemote::hostAllowed(const QByteArray &host) const {
    return HostAllowed(host, m_hostNames);
}

int WebRemote::webSocketCount(const QHostAddress &peer) const {
    // Counted by AddressKey, so an IPv4 peer on an IPv6 socket counts together with its plain IPv4
    // form.
    const QByteArray key = AddressKey(peer);
    int count = 0;
    for (const Page &page : m_pages) {
        if (AddressKey(page.socket->peerAddress()) == key)
            ++count;
    }
    return count;
}

void WebRemote::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    // Every reply goes through HttpFront::send(), so it carries the security headers.
    auto reply = [&](QHttpServerResponse &&response) {
        HttpFront::send(request, socket, std::move(response));
    };
    // The listener already refused other peers; this covers a list changed while connected.
    if (!m_allow.allows(request.remoteAddress()))
        return reply(errorResponse(Status::Forbidden, QStringLiteral("address-not-allowed")));
    // Only a name of this computer: a page that reached it through a name of its own (DNS
    // rebinding) gets nothing, and a browser names the page a request comes from.
    if (!hostAllowed(request.value(QByteArrayLiteral("host"))))
        return reply(errorResponse(Status::Forbidden, QStringLiteral("bad-host")));
    // A request without an Origin header passes; one that has one must match the Host.
    const QByteArray origin = request.value(QByteArrayLiteral("origin"));
    if (!origin.isEmpty() && !originMatches(origin, request.value(QByteArrayLiteral("host"))))
        return reply(errorResponse(Status::Forbidden, QStringLiteral("bad-origin")));

    const QString path = request.url().path();
    const bool isGet = request.method() == QHttpServerRequest::Method::Get;
    const bool isPost = request.method() == QHttpServerRequest::Method::Post;

    for (const PageFile &file : kPageFiles) {
        if (path != QLatin1String(file.path))
            continue;
        if (!isGet)
            return reply(errorResponse(Status::MethodNotAllowed, QStringLiteral("bad-method")));
        QFile resource(QLatin1String(file.resource));
        if (!resource.open(QIODevice::ReadOnly))
            return reply(errorResponse(Status::NotFound, QStringLiteral("not-found")));
        // The body is the resource's bytes as read. no-cache lets the browser keep the file but
        // makes it revalidate before use.
        QHttpServerResponse response(QByteArray(file.mimeType), resource.readAll());
        response.addHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
        return reply(std::move(response));
    }

    static const QStringList kApi{QStringLiteral("/api/state"),  QStringLiteral("/api/login"),
                                  QStringLiteral("/api/logout"), QStringLiteral("/api/switch"),
                                  QStringLiteral("/api/preset"), QStringLiteral("/api/refresh"),
                                  QStringLiteral("/api/take")};
    // Any other path gets 404 whatever the cookie says, before access is worked out.
    if (!kApi.contains(path))
        return reply(errorResponse(Status::NotFound, QStringLiteral("not-found")));

    const Access access = accessOf(request.value(QByteArrayLiteral("cookie")));
    if (path == QLatin1String("/api/state")) {
        if (!isGet)
            return reply(errorResponse(Status::MethodNotAllowed, QStringLiteral("bad-method")));
        if (access == Access::None)
            return reply(errorResponse(Status::Unauthorized, QStringLiteral("code-needed")));
        // Everything at once, so the page's first view needs one request.
        QJsonObject state = stateJson(access);
        const QJsonObject layout = layoutJson();
        // The layout's "type" is skipped, so the merged object keeps the state's type.
        for (auto it = layout.begin(); it != layout.end(); ++it) {
            if (it.key() != QLatin1String("type"))
                state.insert(it.key(), it.value());
        }
        state.insert(QStringLiteral("access"),
                     access == Access::Full ? QStringLiteral("full") : QStringLiteral("read"));
        return reply(jsonResponse(state));
    }

    // Every API path below /api/state is POST with a JSON object body, logout included.
    if (!isPost)
        return reply(errorResponse(Status::MethodNotAllowed, QStringLiteral("bad-method")));
    if (request.body().size() > kMaxBody)
        return reply(errorResponse(Status::PayloadTooLarge, QStringLiteral("too-large")));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return reply(errorResponse(Status::BadRequest, QStringLiteral("bad-json")));
    const QJsonObject body = doc.object();

    if (path == QLatin1String("/api/login")) {
        const QJsonValue code = body.value(QLatin1String("code"));
        // A code longer than 256 characters is refused before any hashing.
        if (!code.isString() || code.toString().size() > 256)
            return reply(errorResponse(Status::BadRequest, QStringLiteral("bad-request")));
        const QByteArray peer = AddressKey(request.remoteAddress());
        const qint64 wait = loginWait(peer);
        // Refused while the address is blocked, while its own check is still running, or while
        // kMaxChecks checks are in flight. Retry-After rounds up to whole seconds, with a minimum
        // of 1: a 1200 ms wait gives 2, and a wait of 0 gives 1.
        if (wait > 0 || m_checks.contains(peer) || m_checks.size() >= kMaxChecks) {
            QHttpServerResponse response =
                errorResponse(Status::TooManyRequests, QStringLiteral("wait"));
            response.addHeader(QByteArrayLiteral("Retry-After"),
                               QByteArray::number(std::max<qint64>(1, (wait + 999) / 1000)));
            return reply(std::move(response));
        }
        // No reply is written here; checkCode() answers the socket itself once the hash is done.
        return checkCode(code.toString(), request.remoteAddress(), socket);
    }
    if (path == QLatin1String("/api/logout")) {
        // The store is rewritten only when a session was removed. The cookie is cleared in every
        // case, even without a session.
        if (m_sessions.remove(tokenKey(cookieValue(request.value(QByteArrayLiteral("cookie")),
                                                   QByteArray(kSessionCookie)))))
            saveSessions();
        QHttpServerResponse response = jsonResponse(QJsonObject{});
        response.addHeader(QByteArrayLiteral("Set-Cookie"),
                           QByteArray(kSessionCookie) +
                               "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
        return reply(std::move(response));
    }

    // The actions: switch, preset, refresh.
    if (access != Access::Full) {
        // A signed-out page gets 401 and a read-only page 403, both with "code-needed".
        return reply(
            errorResponse(access == Access::None ? Status::Unauthorized : Status::Forbidden,
                          QStringLiteral("code-needed")));
    }
    // Who asks, for the audit trail: the page's address and its sign-in (the first digits of
    // the token's hash, never the token).
    protocol::AuditEvent source = auditSource(request, path, body);
    // /api/refresh is no action: it is never audited as not sent or as refused.
    const bool action = path != QLatin1String("/api/refresh");
    // Nothing reaches the switcher now: nothing is sent, and the page says why.
    if (!m_model.linkUp()) {
        if (action) {
            source.result = protocol::AuditResult::NotSent;
            source.reason = QStringLiteral("link down");
            m_sink.audit(source);
        }
        return reply(errorResponse(Status::ServiceUnavailable, QStringLiteral("link-down")));
    }
    QString refusal;
    int lockedOutput = 0;
    {
        // The scope holds `source` for m_sink while the command is sent.
        const protocol::AuditScope scope(m_sink, source);
        if (path == QLatin1String("/api/switch"))
            refusal = switchCrosspoint(body);
        else if (path == QLatin1String("/api/take"))
            refusal = takeCrosspoints(body, &lockedOutput);
        else if (path == QLatin1String("/api/preset"))
            refusal = runPreset(body);
        else
            m_sink.SendCommand(protocol::GetIdCommand(), false);
    }
    // A refusal is audited with its reason, and with the locked output when one caused it.
    if (!refusal.isEmpty() && action) {
        source.result = protocol::AuditResult::Refused;
        source.reason = refusal;
        if (lockedOutput > 0)
            source.outputs = {lockedOutput};
        m_sink.audit(source);
    }
    // A locked output found during a take is named in the 409 body. switchCrosspoint() never sets
    // lockedOutput, so its lock refusal gets the plain 409 below.
    if (refusal == QLatin1String("output-locked") && lockedOutput > 0) {
        return reply(jsonResponse(QJsonObject{{QStringLiteral("error"), refusal},
                                              {QStringLiteral("output"), lockedOutput}},
                                  Status::Conflict));
    }
    if (refusal == QLatin1String("output-locked") || refusal == QLatin1String("take-mode"))
        return reply(errorResponse(Status::Conflict, refusal));
    if (!refusal.isEmpty())
        return reply(errorResponse(Status::BadRequest, refusal));
    // The command went out and the link went down with it (the server could not be reached).
    if (!m_model.linkUp())
        return reply(errorResponse(Status::ServiceUnavailable, QStringLiteral("link-down")));
    // path.mid(5) drops "/api/", so the signal carries "switch", "take", "preset" or "refresh".
    emit actionTaken(request.remoteAddress(), path.mid(5));
    return reply(jsonResponse(QJsonObject{{QStringLiteral("ok"), true}}));
}

// Built before the action runs, so a request that is refused or not sent still yields a record
// naming the peer, the session and what was asked.
protocol::AuditEvent WebRemote::auditSource(const QHttpServerRequest &request, const QString &path,
                                            const QJsonObject &body) const {
    protocol::AuditEvent source;
    source.origin = protocol::AuditOrigin::Web;
    source.peer = request.remoteAddress().toString();
    const QByteArray token =
        cookieValue(request.value(QByteArrayLiteral("cookie")), QByteArray(kSessionCookie));
    // Only the first kAuditSessionDigits hex digits of the token's hash go in, enough to tell
    // sign-ins apart.
    if (!token.isEmpty())
        source.session = QString::fromLatin1(tokenKey(token).left(kAuditSessionDigits));
    if (path == QLatin1String("/api/switch")) {
        const int output = body.value(QLatin1String("output")).toInt();
        // input defaults to -1, so a missing input leaves both lists empty, while input 0 is kept.
        const int input = body.value(QLatin1String("input")).toInt(-1);
        if (output > 0 && input >= 0) {
            // Filled in again from what was sent; kept for a refusal.
            source.outputs = {output};
            source.inputs = {input};
        }
    } else if (path == QLatin1String("/api/take")) {
        source.action = protocol::AuditAction::Take;
    } else if (path == QLatin1String("/api/preset")) {
        source.action = protocol::AuditAction::Preset;
        source.row = body.value(QLatin1String("row")).toInt();
        // The row is range-checked before row() is read, and only its name is recorded.
        if (m_presets && source.row >= 1 && source.row <= m_presets->count())
            source.preset = m_presets->row(source.row).Name;
    }
    return source;
}

// Checks run in a fixed order: fields, output range, input range, mode, lock and then take mode.
// The first failure is the reason returned. Input 0 is allowed; output 0 is not.
QString WebRemote::switchCrosspoint(const QJsonObject &body) {
    int output = 0;
    int input = 0;
    int mode = 0;
    if (!intValue(body, "output", &output) || !intValue(body, "input", &input) ||
        !intValue(body, "mode", &mode))
        return QStringLiteral("bad-request");
    const int outPorts = m_model.outPorts();
    if (output < 1 || output > outPorts)
        return QStringLiteral("bad-output");
    if (input < 0 || input > m_model.inPorts())
        return QStringLiteral("bad-input");
    if (mode < 0 || mode >= kSwitchModeCount)
        return QStringLiteral("bad-mode");
    if (isLocked(output))
        return QStringLiteral("output-locked");
    // In take mode a page arms crosspoints and takes them together; a lone switch comes from a
    // page that has not yet heard of it.
    if (m_takeMode && m_takeMode->isEnabled())
        return QStringLiteral("take-mode");

    // Only sent: the pages light the crosspoint when the model learns that it was written.
    m_sink.SendCommand(protocol::CrosspointCommand(m_model.idChar(), output, input, mode,
                                                   m_model.inPorts(), outPorts),
                       false);
    // An empty string means the command was sent.
    return QString();
}

bool WebRemote::isLocked(int output) const {
    // Locked in the sink, or in the router locks when they are set.
    return m_sink.isOutputLocked(output) || (m_locks && m_locks->isLocked(output));
}

QString WebRemote::takeCrosspoints(const QJsonObject &body, int *lockedOutput) {
    int mode = 0;
    const QJsonValue routes = body.value(QLatin1String("routes"));
    if (!intValue(body, "mode", &mode) || !routes.isArray())
        return QStringLiteral("bad-request");
    if (mode < 0 || mode >= kSwitchModeCount)
        return QStringLiteral("bad-mode");
    const int outPorts = m_model.outPorts();
    const QJsonArray list = routes.toArray();
    // An empty list, or one with more routes than there are outputs, is refused before any entry
    // is read.
    if (list.isEmpty() || list.size() > outPorts)
        return QStringLiteral("bad-request");
    // Every crosspoint is checked before any is sent: a take goes out whole or not at all.
    QList<router::Crosspoint> crosspoints;
    for (const QJsonValue &item : list) {
        router::Crosspoint c;
        if (!item.isObject() || !intValue(item.toObject(), "output", &c.output) ||
            !intValue(item.toObject(), "input", &c.input))
            return QStringLiteral("bad-request");
        if (c.output < 1 || c.output > outPorts)
            return QStringLiteral("bad-output");
        if (c.input < 0 || c.input > m_model.inPorts())
            return QStringLiteral("bad-input");
        for (const router::Crosspoint &other : crosspoints) {
            if (other.output == c.output)
                return QStringLiteral("bad-request"); // one input per output
        }
        // *lockedOutput is set only for this refusal, to the first locked output in list order.
        if (isLocked(c.output)) {
            *lockedOutput = c.output;
            return QStringLiteral("output-locked");
        }
        crosspoints.append(c);
    }
    // Reached only when every route has passed; the one mode applies to all of them.
    router::SwitchCrosspoints(m_model, m_sink, crosspoints, mode);
    return QString();
}

// Rows are 1-based, and a row whose Switch text is blank is refused as "empty-preset".
QString WebRemote::runPreset(const QJsonObject &body) {
    int row = 0;
    if (!intValue(body, "row", &row))
        return QStringLiteral("bad-request");
    if (!m_presets || row < 1 || row > m_presets->count())
        return QStringLiteral("bad-row");
    const presets::PresetRow preset = m_presets->row(row);
    if (preset.Switch.trimmed().isEmpty())
        return QStringLiteral("empty-preset");
    if (presets::SwitchByPreset(preset.Switch, m_model.deviceId(), m_sink))
        return QStringLiteral("outside-model"); // nothing was sent; the sent log says why
    // A preset does not tell the program what it routed: ask the switcher, whose status reply
    // updates the window and every page.
    m_sink.SendCommand(protocol::GetIdCommand(), false);
    return QString();
}

bool WebRemote::mayOpenWebSocket(const QHttpServerRequest &request) const {
    const WebLimits &limits = m_options.limits;
    if (m_pages.size() >= limits.maxWebSockets ||
        webSocketCount(request.remoteAddress()) >= limits.maxWebSocketsPerAddress)
        return false;
    return m_allow.allows(request.remoteAddress()) &&
           originMatches(request.value(QByteArrayLiteral("origin")),
                         request.value(QByteArrayLiteral("host"))) &&
           accessOf(request.value(QByteArrayLiteral("cookie"))) != Access::None;
}

void WebRemote::onWebSocket() {
    while (m_http && m_http->hasPendingWebSocketConnections()) {
        // release() takes the socket from the server, and setParent() makes this object its owner.
        QWebSocket *socket = m_http->nextPendingWebSocketConnection().release();
        socket->setParent(this);
        socket->setMaxAllowedIncomingMessageSize(kMaxIncomingMessage);
        socket->setMaxAllowedIncomingFrameSize(kMaxIncomingMessage);
        const QNetworkRequest handshake = socket->request();
        // Checked again on the open socket: the session may have ended in between.
        Access access = Access::None;
        const WebLimits &limits = m_options.limits;
        if (m_pages.size() < limits.maxWebSockets &&
            webSocketCount(socket->peerAddress()) < limits.maxWebSocketsPerAddress &&
            m_allow.allows(socket->peerAddress()) &&
            originMatches(socket->origin().toUtf8(), handshake.rawHeader("Host")))
            access = accessOf(handshake.rawHeader("Cookie"));
        // Closed with the policy code and deleted later; the loop goes on with the next pending
        // socket.
        if (access == Access::None) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                          QStringLiteral("not allowed"));
            socket->deleteLater();
            continue;
        }
        // The page is removed from the list on disconnect and the socket is deleted. The page
        // count is emitted only when an entry was actually removed.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            for (qsizetype i = 0; i < m_pages.size(); ++i) {
                if (m_pages.at(i).socket == socket) {
                    m_pages.removeAt(i);
                    emit pageCountChanged(int(m_pages.size()));
                    break;
                }
            }
            socket->deleteLater();
        });
        // A layout changed since the last push reaches the other pages with the next one.
        refreshLayout();
        // A new page starts at layout version 0, so once any layout has been built, it gets that
        // layout before its first state.
        m_pages.append({socket, access, 0});
        sendTo(m_pages.last(), stateMessage(access));
        emit pageCountChanged(int(m_pages.size()));
    }
}

void WebRemote::scheduleLayout() {
    m_layoutDirty = true;
    schedulePush();
}

void WebRemote::schedulePush() {
    // Pushes are scheduled only while pages are open. With none, a dirty layout waits for the next
    // refreshLayout().
    if (!m_pages.isEmpty() && !m_pushTimer.isActive())
        m_pushTimer.start();
}

void WebRemote::push() {
    if (m_pages.isEmpty())
        return;
    refreshLayout();
    // Built once per kind of page; a read-only page never gets the link's name.
    QString full;
    QString readOnly;
    // The sockets are copied first, because abort() below can remove pages from m_pages through
    // their disconnected handler. Each socket is therefore looked up again.
    QList<QWebSocket *> sockets;
    for (const Page &page : std::as_const(m_pages))
        sockets.append(page.socket);
    for (QWebSocket *socket : std::as_const(sockets)) {
        // An aborted page leaves the list at once.
        const auto page = std::find_if(m_pages.begin(), m_pages.end(),
                                       [socket](const Page &p) { return p.socket == socket; });
        if (page == m_pages.end())
            continue;
        // A page with more than kMaxPageBacklog bytes still unsent is aborted instead of being
        // sent more.
        if (socket->bytesToWrite() > kMaxPageBacklog) {
            socket->abort();
            continue;
        }
        QString &state = page->access == Access::Full ? full : readOnly;
        if (state.isEmpty())
            state = stateMessage(page->access);
        sendTo(*page, state);
    }
}

// The layout goes first, and only when the page has not seen this version. The state follows, so
// it always arrives after the layout it belongs to.
void WebRemote::sendTo(Page &page, const QString &state) {
    QWebSocket *socket = page.socket;
    if (page.layoutVersion != m_layoutVersion) {
        page.layoutVersion = m_layoutVersion;
        socket->sendTextMessage(m_layout);
    }
    socket->sendTextMessage(state);
}

// Rebuilds only when marked dirty, and raises the version only when the JSON text changed, so an
// unchanged layout is never resent. The first build always counts as a change.
void WebRemote::refreshLayout() {
    if (!m_layoutDirty)
        return;
    m_layoutDirty = false;
    QString layout = QString::fromUtf8(QJsonDocument(layoutJson()).toJson(QJsonDocument::Compact));
    if (m_layoutVersion > 0 && layout == m_layout)
        return;
    m_layout = std::move(layout);
    ++m_layoutVersion;
}

QJsonObject WebRemote::layoutJson() const {
    const int inPorts = m_model.inPorts();
    const int outPorts = m_model.outPorts();
    QJsonArray inNames;
    // Input names run from 0 to inPorts, so input 0 has a name too; outputs run from 1 to
    // outPorts.
    for (int i = 0; i <= inPorts; ++i)
        inNames.append(util::PortName(m_inNames, m_outNames, 0, i));
    QJsonArray outNames;
    for (int o = 1; o <= outPorts; ++o)
        outNames.append(util::PortName(m_inNames, m_outNames, 1, o));
    QJsonArray presetRows;
    QString presetFile;
    if (m_presets) {
        for (int r = 1; r <= m_presets->count(); ++r) {
            const presets::PresetRow row = m_presets->row(r);
            // Presets with blank Switch text are left out. The rest keep their 1-based table row,
            // which /api/preset takes back as "row".
            if (row.Switch.trimmed().isEmpty())
                continue;
            // What the preset switches, read as running it reads it: the page asks before it
            // runs one and checks the routing that comes back.
            QJsonArray routes;
            for (const presets::SwitchPair &pair : presets::ReadSwitchPairs(row.Switch))
                routes.append(QJsonArray{pair.output, pair.input});
            presetRows.append(QJsonObject{{QStringLiteral("row"), r},
                                          {QStringLiteral("name"), row.Name},
                                          {QStringLiteral("routes"), routes}});
        }
        // Only the file's name is sent, not its folder.
        presetFile = QFileInfo(m_presets->PresetFileName()).fileName();
    }
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("layout")},
        {QStringLiteral("model"), m_model.mtrxKind()},
        {QStringLiteral("deviceId"), m_model.deviceId()},
        {QStringLiteral("inPorts"), inPorts},
        {QStringLiteral("outPorts"), outPorts},
        {QStringLiteral("inNames"), inNames},
        {QStringLiteral("outNames"), outNames},
        {QStringLiteral("presets"), presetRows},
        {QStringLiteral("presetFile"), presetFile},
    };
}

// video holds the model's routes for outputs 1 to outPorts, and audio the routes stored at
// outPorts+1 to 2*outPorts. With 4 outputs, the audio of output 2 is model route 6. Only full
// access adds the link's name.
QJsonObject WebRemote::stateJson(Access access) const {
    const int outPorts = m_model.outPorts();
    QJsonArray video;
    QJsonArray audio;
    for (int o = 1; o <= outPorts; ++o) {
        video.append(m_model.route(o));
        audio.append(m_model.route(outPorts + o));
    }
    QJsonArray locked;
    if (m_locks) {
        for (const int o : m_locks->lockedOutputs())
            locked.append(o);
    }
    // The serial port's path or the server's name tells a visitor about the installation.
    QJsonObject connection{{QStringLiteral("kind"), m_connectionKind},
                           {QStringLiteral("ready"), m_model.linkUp()}};
    if (access == Access::Full)
        connection.insert(QStringLiteral("name"), m_model.linkName());
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("state")},
        {QStringLiteral("video"), video},
        {QStringLiteral("audio"), audio},
        {QStringLiteral("locks"), locked},
        {QStringLiteral("takeMode"), m_takeMode && m_takeMode->isEnabled()},
        {QStringLiteral("statusReplies"), m_statusReplies},
        {QStringLiteral("connection"), connection},
    };
}

QString WebRemote::stateMessage(Access access) const {
    // Compact JSON text; push() builds it at most once per access kind.
    return QString::fromUtf8(QJsonDocument(stateJson(access)).toJson(QJsonDocument::Compact));
}

} // namespace web
