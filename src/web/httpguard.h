#pragma once

#include "protocol/peerallowlist.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

namespace protocol {
class Timer;
class TimerFactory;
} // namespace protocol

namespace web {

class ConnectionGuard;

/// What one client may cost the web remote: connections, bytes and time.
struct WebLimits {
    int maxConnections = 256;
    int maxConnectionsPerAddress = 32;
    int maxWebSockets = 64;
    int maxWebSocketsPerAddress = 8;
    int maxHeaderBytes = 16 * 1024; ///< request line and headers
    int maxBodyBytes = 64 * 1024;
    int headerTimeoutMs = 10000; ///< from the first byte (or the accept) to the end of the body
    int idleTimeoutMs = 60000;   ///< between requests
    int acceptRetryMs = 500;     ///< after accept failed (no descriptor left)
};

/// A whole HTTP/1.1 response that closes the connection, for answers written outside Qt's server.
QByteArray RawResponse(int status, const QByteArray &reason, const QByteArray &body,
                       const QList<QPair<QByteArray, QByteArray>> &headers = {},
                       bool keepAlive = false);

/// The web remote's listening socket. It refuses addresses outside the allow list and
/// connections beyond the caps before a byte is read, and watches every connection's bytes
/// ahead of Qt's HTTP parser: a request whose line and headers, or whose declared body, pass
/// the limits is answered (431, 413) and closed without reading the rest, and a request that
/// is too slow (408) or a connection idle too long is closed. A WebSocket upgrade ends the
/// watching (the WebSocket has its own limits).
///
/// How the bytes are seen: the connection's slot on readyRead runs before Qt's (it is connected
/// first) and peeks at the bytes arriving; a second slot, connected after Qt's, notes how many
/// Qt left unread, so each byte is counted once whatever Qt reads. The read buffer is bounded,
/// so memory stays bounded even if a request were never complete.
class GuardedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    GuardedTcpServer(const protocol::PeerAllowList &allow, const WebLimits &limits,
                     protocol::TimerFactory &timers, QObject *parent);
    ~GuardedTcpServer() override;

    /// The HTTP server that reads the connections (its slots are cut off from a refused one).
    void setHttpServer(QObject *http) { m_http = http; }
    /// Connections open now, in all and from `address`.
    int connectionCount() const { return m_total; }
    int connectionCount(const QHostAddress &address) const;
    /// Starts counting what the HTTP server leaves unread on the connections just handed to it;
    /// connected to newConnection after the HTTP server's own handler.
    void armFresh();

protected:
    void incomingConnection(qintptr handle) override;

private:
    friend class ConnectionGuard;
    void released(const QByteArray &key);

    const protocol::PeerAllowList &m_allow;
    WebLimits m_limits;
    protocol::TimerFactory &m_timers;
    protocol::Timer *m_acceptRetry = nullptr;
    QPointer<QObject> m_http;
    QHash<QByteArray, int> m_perAddress;
    int m_total = 0;
    QList<QPointer<ConnectionGuard>> m_fresh;
};

/// The key under which an address is counted (an IPv4 address seen as IPv6 counts as IPv4).
QByteArray AddressKey(const QHostAddress &address);

} // namespace web
