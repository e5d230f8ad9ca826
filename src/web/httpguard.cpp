#include "httpguard.h"

#include "protocol/timer.h"
#include "util/socketio.h"

#include <QTcpSocket>

namespace web {

namespace {

// A refused connection is given this long to take its answer before it is cut.
constexpr int kLingerMs = 2000;
// What a refused connection still sends is read (and dropped) in pieces of at most this size.
constexpr qint64 kDiscardChunk = 64 * 1024;

QByteArray reasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

QByteArray errorBody(const char *reason) {
    return QByteArrayLiteral("{\"error\":\"") + reason + "\"}";
}

} // namespace

QByteArray RawResponse(int status, const QByteArray &reason, const QByteArray &body,
                       const QList<QPair<QByteArray, QByteArray>> &headers, bool keepAlive) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' +
                     (reason.isEmpty() ? reasonOf(status) : reason) + "\r\n";
    out += "Content-Type: application/json\r\nCache-Control: no-store\r\n";
    out += "X-Content-Type-Options: nosniff\r\n";
    for (const auto &h : headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return out + body;
}

QByteArray AddressKey(const QHostAddress &address) {
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    if (v4)
        return QByteArray::number(ip4);
    const Q_IPV6ADDR ip6 = address.toIPv6Address();
    return QByteArray(reinterpret_cast<const char *>(ip6.c), 16);
}

// Watches one connection's bytes ahead of Qt's parser (see GuardedTcpServer).
class ConnectionGuard : public QObject {
public:
    ConnectionGuard(QTcpSocket *socket, GuardedTcpServer &server, const QByteArray &key)
        : QObject(socket), m_socket(socket), m_server(&server), m_key(key),
          m_timer(server.m_timers.createTimer(this)) {
        const WebLimits &limits = server.m_limits;
        // One whole request (headers and body) fits; more waits in the kernel.
        m_socket->setReadBufferSize(limits.maxHeaderBytes + limits.maxBodyBytes + 4096);
        connect(m_socket, &QIODevice::readyRead, this, &ConnectionGuard::onBytes);
        connect(m_timer, &protocol::Timer::timeout, this, &ConnectionGuard::onTimeout);
        m_timer->start(limits.headerTimeoutMs);
    }
    ~ConnectionGuard() override {
        if (m_server)
            m_server->released(m_key);
    }

    // Connected after Qt's slot: what Qt left unread is not new the next time.
    void armAfterHttp() {
        connect(m_socket, &QIODevice::readyRead, this,
                [this] { m_unread = m_state == State::Refused ? 0 : m_socket->bytesAvailable(); });
    }

    // Refuses the connection with `response`: Qt's server hears nothing more of it, the answer
    // is written, the sending side shut, and whatever still comes is discarded until the peer
    // closes or the linger time ends.
    void refuse(const QByteArray &response) {
        if (m_state == State::Refused)
            return;
        m_state = State::Refused;
        if (m_server && m_server->m_http)
            QObject::disconnect(m_socket, &QIODevice::readyRead, m_server->m_http, nullptr);
        disconnect(m_socket, &QIODevice::readyRead, this, nullptr);
        connect(m_socket, &QIODevice::readyRead, this,
                [this] { m_socket->skip(m_socket->bytesAvailable()); });
        connect(m_socket, &QAbstractSocket::disconnected, m_socket, &QObject::deleteLater);
        connect(m_socket, &QIODevice::bytesWritten, this, [this] {
            if (m_socket->bytesToWrite() == 0)
                util::ShutdownSending(m_socket->socketDescriptor());
        });
        // Qt's parser may hold the request in a read transaction, which keeps every byte read:
        // end it, so that what is skipped is freed, and read at most this much at a time.
        if (m_socket->isTransactionStarted())
            m_socket->commitTransaction();
        m_socket->setReadBufferSize(kDiscardChunk);
        m_socket->skip(m_socket->bytesAvailable());
        if (response.isEmpty())
            util::ShutdownSending(m_socket->socketDescriptor());
        else
            m_socket->write(response);
        m_timer->start(kLingerMs);
    }

private:
    enum class State { Head, Body, Passthrough, Refused };

    void onBytes() {
        if (m_state == State::Passthrough || m_state == State::Refused || !m_server ||
            !m_socket->isOpen())
            return;
        const qint64 available = m_socket->bytesAvailable();
        const qint64 fresh = available - m_unread;
        if (fresh <= 0)
            return;
        const QByteArray bytes = m_socket->peek(available).right(fresh);
        m_unread = available;
        take(bytes);
    }

    void take(const QByteArray &bytes) {
        const WebLimits &limits = m_server->m_limits;
        qsizetype i = 0;
        while (i < bytes.size() && m_state != State::Refused && m_state != State::Passthrough) {
            if (m_state == State::Head) {
                if (m_head.isEmpty() && !m_timerForRequest) {
                    m_timer->start(limits.headerTimeoutMs);
                    m_timerForRequest = true;
                }
                const qsizetype end = (m_head.right(3) + bytes.mid(i)).indexOf("\r\n\r\n");
                if (end < 0) {
                    m_head += bytes.mid(i);
                    i = bytes.size();
                    if (m_head.size() > limits.maxHeaderBytes)
                        return refuse(RawResponse(431, {}, errorBody("headers-too-large")));
                    return;
                }
                const qsizetype used = end + 4 - std::min<qsizetype>(3, m_head.size());
                m_head += bytes.mid(i, used);
                i += used;
                if (m_head.size() > limits.maxHeaderBytes)
                    return refuse(RawResponse(431, {}, errorBody("headers-too-large")));
                headEnded();
            } else {
                const qint64 n = std::min<qint64>(m_bodyLeft, bytes.size() - i);
                m_bodyLeft -= n;
                i += n;
                if (m_bodyLeft == 0)
                    requestEnded();
            }
        }
    }

    void headEnded() {
        const WebLimits &limits = m_server->m_limits;
        qint64 length = 0;
        bool upgrade = false;
        const QList<QByteArray> lines = m_head.split('\n');
        for (qsizetype n = 1; n < lines.size(); ++n) {
            const QByteArray line = lines.at(n).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                length = value.toLongLong(&ok);
                if (!ok || length < 0)
                    return refuse(RawResponse(400, {}, errorBody("bad-length")));
            } else if (name == "transfer-encoding") {
                // A body of unknown length cannot be bounded before it is read.
                return refuse(RawResponse(411, {}, errorBody("length-required")));
            } else if (name == "upgrade" && value.toLower() == "websocket") {
                upgrade = true;
            }
        }
        if (length > limits.maxBodyBytes)
            return refuse(RawResponse(413, {}, errorBody("too-large")));
        m_head.clear();
        if (upgrade) {
            // The WebSocket takes over; its message limits apply from here.
            m_state = State::Passthrough;
            m_timer->stop();
            m_socket->setReadBufferSize(0);
            return;
        }
        m_bodyLeft = length;
        m_state = State::Body;
        if (m_bodyLeft == 0)
            requestEnded();
    }

    void requestEnded() {
        m_state = State::Head;
        m_timerForRequest = false;
        m_timer->start(m_server->m_limits.idleTimeoutMs);
    }

    void onTimeout() {
        if (m_state == State::Refused) {
            m_socket->abort();
            m_socket->deleteLater();
        } else if (m_state == State::Head && m_head.isEmpty()) {
            // Nothing of a request came (idle, or a browser's spare connection): closed
            // without a word.
            refuse(QByteArray());
        } else if (m_state != State::Passthrough) {
            refuse(RawResponse(408, {}, errorBody("too-slow")));
        }
    }

    QTcpSocket *m_socket;
    QPointer<GuardedTcpServer> m_server;
    QByteArray m_key;
    protocol::Timer *m_timer;
    State m_state = State::Head;
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
    qint64 m_unread = 0;
    bool m_timerForRequest = true; // the first request's time runs from the accept
};

GuardedTcpServer::GuardedTcpServer(const protocol::PeerAllowList &allow, const WebLimits &limits,
                                   protocol::TimerFactory &timers, QObject *parent)
    : QTcpServer(parent), m_allow(allow), m_limits(limits), m_timers(timers),
      m_acceptRetry(timers.createTimer(this)) {
    // Accept fails when no descriptor is left and Qt stops listening for more: listen again
    // soon, not only when one of our own connections closes.
    connect(this, &QTcpServer::acceptError, this,
            [this] { m_acceptRetry->start(m_limits.acceptRetryMs); });
    connect(m_acceptRetry, &protocol::Timer::timeout, this, [this] { resumeAccepting(); });
    setMaxPendingConnections(m_limits.maxConnections);
}

GuardedTcpServer::~GuardedTcpServer() = default;

int GuardedTcpServer::connectionCount(const QHostAddress &address) const {
    return m_perAddress.value(AddressKey(address));
}

void GuardedTcpServer::incomingConnection(qintptr handle) {
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle) || !m_allow.allows(socket->peerAddress())) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    const QByteArray key = AddressKey(socket->peerAddress());
    if (m_total >= m_limits.maxConnections ||
        m_perAddress.value(key) >= m_limits.maxConnectionsPerAddress) {
        // Told why, then closed; nothing it sends is read.
        socket->write(
            RawResponse(503, {}, errorBody("too-many-connections"), {{"Retry-After", "10"}}));
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
        return;
    }
    ++m_total;
    ++m_perAddress[key];
    m_fresh.append(new ConnectionGuard(socket, *this, key));
    addPendingConnection(socket);
}

void GuardedTcpServer::armFresh() {
    for (const QPointer<ConnectionGuard> &guard : std::as_const(m_fresh)) {
        if (guard)
            guard->armAfterHttp();
    }
    m_fresh.clear();
}

void GuardedTcpServer::released(const QByteArray &key) {
    --m_total;
    if (--m_perAddress[key] <= 0)
        m_perAddress.remove(key);
}

} // namespace web
