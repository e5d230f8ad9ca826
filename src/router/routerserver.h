#pragma once

#include "protocol/auditevent.h"
#include "protocol/peerallowlist.h"
#include "videohubprotocol.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QVector>

class QTcpServer;
class QTcpSocket;

namespace protocol {
class CommandSink;
class MatrixModel;
class Timer;
class TimerFactory;
} // namespace protocol

namespace settings {
class ValueStore;
}

namespace router {

class OutputLocks;
class TakeMode;

/// The router control server: button panels and router apps (Videohub Ethernet Protocol) see
/// and change the routing, the port names and the output locks of the switcher. Every client
/// gets the status dump on connect, built from the model; a routing change becomes the crosspoint
/// panel's command in the current switch mode (refused while the link to the switcher is down),
/// and the routing shown follows what the model learns: what was written to the switcher and
/// what it replies. Every change, wherever it comes from, goes to every client. Off until
/// started; serves on the model's thread. When a connection cannot be taken (the process is out
/// of descriptors) the listener pauses and tries again every kAcceptRetryMs.
class RouterServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 9990;
    static constexpr int kMaxClients = 32;
    /// How long the listener pauses after a connection could not be taken.
    static constexpr int kAcceptRetryMs = 250;
    /// A client whose unsent data passes this is dropped (it does not read).
    static constexpr qint64 kMaxSendBuffer = 1 << 20;
    static inline const QString kUniqueIdValue = QStringLiteral("RouterUniqueId");

    /// `timers` drives the listener's retries; null: Qt timers.
    RouterServer(protocol::MatrixModel &model, protocol::CommandSink &sink, OutputLocks &locks,
                 TakeMode &takeMode, QObject *parent = nullptr,
                 protocol::TimerFactory *timers = nullptr);
    ~RouterServer() override;

    /// Starts (true) or stops (false) listening; returns whether it listens now.
    bool setActive(bool active);
    bool isListening() const;
    /// The port listened on; 0 when not listening.
    quint16 serverPort() const;

    /// Used by the next start: local address (any by default) and port (9990; 0 picks one).
    void setListenAddress(const QHostAddress &address) { m_address = address; }
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    /// Peers accepted from now on (connected ones stay).
    void setAllowList(const protocol::PeerAllowList &list) { m_allow = list; }

    /// The crosspoint panel's switch mode that routing changes use (0 all, 1 video only, 2 VGA
    /// only, 3 audio only); mode 3 also shows the audio plane to clients.
    void setSwitchMode(int panelMode);
    int switchMode() const { return m_switchMode; }
    /// The port-name files read for labels and written by label changes.
    void setPortNameFiles(const QString &inFile, const QString &outFile);
    void setFriendlyName(const QString &name) { m_friendlyName = name; }
    QString friendlyName() const { return m_friendlyName; }
    /// The model name that clients are told ("VuduDoro " and the model's designation).
    QString modelName() const;
    void setUniqueId(const QString &id) { m_uniqueId = id; }
    QString uniqueId() const { return m_uniqueId; }
    /// The owner of a client's locks: one per address ("router:" and the address, an IPv4-mapped
    /// IPv6 address as IPv4), so a controller that reconnects, or connects for each action, keeps
    /// its locks, and so does an address after a restart (the locks are stored with it).
    static QString OwnerKey(const QHostAddress &peer);
    /// The stored unique ID, made and stored on first use.
    static QString StoredUniqueId(settings::ValueStore &store);

    int clientCount() const { return int(m_clients.size()); }
    /// True while the listener waits to try again after a connection could not be taken.
    bool isAcceptPaused() const;

    /// The dump a new client gets, with locks as `ownerKey` sees them.
    QByteArray statusDump(const QString &ownerKey) const;

signals:
    /// Port names were changed by a client (the files are written): true for inputs.
    void portNamesChanged(bool inputs);
    void clientCountChanged(int count);
    /// The server started (true, serverPort() set) or stopped (false) listening.
    void listeningChanged(bool listening);

private:
    struct Client {
        QString ownerKey;
        BlockReader reader;
    };

    /// The audit trail's source of a client's request: the router client and its address.
    protocol::AuditEvent auditSource(const QTcpSocket *socket) const;
    QTcpServer *newServer();
    void onNewConnection();
    void onAcceptRetry();
    void onReadyRead(QTcpSocket *socket);
    void drop(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const Block &block);
    QByteArray answer(QTcpSocket *socket, const RouterRequest &request);
    void send(QTcpSocket *socket, const QByteArray &bytes);
    void broadcast(const QByteArray &bytes);

    RouterShape shape() const;
    DeviceInfo deviceInfo() const;
    QList<RouterRequest::Label> labels(bool inputs) const;
    QList<QPair<int, LockView>> lockViews(const QString &ownerKey, const QList<int> &outputs) const;
    QList<RouterRequest::Route> routing() const;
    QVector<int> routingSnapshot() const;

    void flushRouting();
    void scheduleRoutingFlush();
    void onLockChanged(int output);
    void onShapeChanged();

    protocol::MatrixModel &m_model;
    protocol::CommandSink &m_sink;
    OutputLocks &m_locks;
    TakeMode &m_takeMode;
    QTcpServer *m_server = nullptr;
    protocol::Timer *m_acceptRetry = nullptr; // armed while the listener pauses
    QHostAddress m_address{QHostAddress::Any};
    quint16 m_port = kDefaultPort;
    protocol::PeerAllowList m_allow;
    int m_switchMode = 0;
    QString m_inFile = QStringLiteral("PortName-In.txt");
    QString m_outFile = QStringLiteral("PortName-Out.txt");
    QString m_friendlyName = QStringLiteral("VuduDoro");
    QString m_uniqueId;
    QHash<QTcpSocket *, Client> m_clients;
    QVector<int> m_routingSent; // per protocol output: the protocol input told, -1 none
    bool m_routingFlushQueued = false;
    bool m_shapeQueued = false;
};

} // namespace router
