#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include "peerallowlist.h"

class QTcpServer;
class QTcpSocket;

namespace protocol {

class Dispatcher;
class MatrixModel;

/// The reply of the matrix control server to a request text, from the model's state: "*!" gives
/// the device address text, ':' and two digits per output (video plane); "*?!" the device
/// address text, ':' and the model text; anything else the last reply.
QString RelayReply(const QString &requestText, const MatrixModel &model);

/// The matrix control server: relays requests of other copies to the switcher and answers each
/// with one text. Every connection is served on the owning thread (the model's): one receive of
/// at most kMaxRequest bytes, all of them forwarded to the serial port, the reply built from the
/// state of that moment, then the connection is closed. At most kMaxInService connections are
/// served at once; a connection silent for the silence timeout counts as an empty request.
class RelayServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRequest = 8192;
    static constexpr int kMaxInService = 10;
    static constexpr int kBacklog = 5;
    /// Connections accepted from the backlog that wait for a free slot.
    static constexpr int kMaxWaiting = 30;
    static constexpr int kSilenceMs = 5000;

    RelayServer(MatrixModel &model, Dispatcher &dispatcher, QObject *parent = nullptr);
    ~RelayServer() override;

    /// Starts (true) or stops (false) listening; the current state again does nothing. Returns
    /// whether it listens now (a port held by another program leaves it off, silently).
    bool UpdateServerState(bool active);
    bool isListening() const;

    /// Local address to listen on (any IPv4 address by default) and port (64710 by default; 0
    /// picks a free one); used by the next start.
    void setListenAddress(const QHostAddress &address) { m_address = address; }
    void setPort(quint16 port) { m_port = port; }
    /// The port listened on, 0 when not listening.
    quint16 serverPort() const;
    /// Peers accepted from now on; an empty list accepts everyone.
    void setAllowList(const PeerAllowList &list) { m_allow = list; }
    /// How long a connection may stay silent before it counts as an empty request.
    void setSilenceTimeout(int msecs) { m_silenceMs = msecs; }

    /// Connections being served now.
    int inService() const { return m_inService; }

signals:
    /// One request was served: the peer, the bytes received (forwarded when not empty) and the
    /// reply sent.
    void requestHandled(const QHostAddress &peer, const QByteArray &request,
                        const QByteArray &reply);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // A connection being served, or served and closing (its reply still on the way).
    struct Connection {
        QHostAddress peer; // taken at accept: a closed socket no longer knows it
        int timerId = 0;   // silence limit while served, linger limit while closing
        bool serving = true;
    };

    void onLingerDone(QTcpSocket *socket);
    void onNewConnection();
    void serveMore();
    void startService(QTcpSocket *socket);
    void finish(QTcpSocket *socket, const QByteArray &request);

    MatrixModel &m_model;
    Dispatcher &m_dispatcher;
    QTcpServer *m_server = nullptr;
    QHostAddress m_address{QHostAddress::AnyIPv4};
    quint16 m_port;
    int m_silenceMs = kSilenceMs;
    PeerAllowList m_allow;
    QHash<QTcpSocket *, Connection> m_connections;
    QHash<int, QTcpSocket *> m_timers;
    int m_inService = 0;
};

} // namespace protocol
