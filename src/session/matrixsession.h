#pragma once

#include "protocol/auditlog.h"
#include "protocol/dispatcher.h"
#include "protocol/matrixmodel.h"
#include "protocol/trafficlog.h"

#include "protocol/commandeffects.h"

#include <QList>
#include <QObject>
#include <deque>
#include <memory>

namespace settings {
struct SystemData;
}

namespace router {
class OutputLocks;
class RouterServer;
class TakeMode;
} // namespace router

namespace protocol {
class RelayServer;
class SerialPort;
class TcpClient;
class TimerFactory;
} // namespace protocol

namespace web {
class WebRemote;
}

namespace discovery {
class ServiceAdvertiser;
}

// The composition of one running program: the objects that the window and matrixctl share, wired
// so that every interface reads one model of the switcher and hears of every change in it.
namespace session {

class ReadBack;

/// The core objects that the window and matrixctl share: the matrix model, the traffic logs,
/// the dispatcher over the given transports, the read-back of the routing, the relay server, the
/// output locks, take mode, the router control server and the web remote.
///
/// The model changes only on facts: a command the dispatcher actually wrote to the serial line
/// or delivered to the matrix control server (whoever sent it: the window, a page, a router
/// client, a preset, the schedule or a relay client), and the switcher's replies. Commands whose
/// effect only the switcher knows (a preset recall, a multi-switch, a take) are followed by a
/// status query, coalesced so that a burst of commands leads to one query.
class MatrixSession : public QObject {
    Q_OBJECT
public:
    /// `timers` drives the protocol's timers (tests pass fakes); null: Qt timers.
    MatrixSession(settings::SystemData &data, protocol::SerialPort &comm, protocol::TcpClient &tcp,
                  QObject *parent = nullptr, protocol::TimerFactory *timers = nullptr);
    ~MatrixSession() override;

    settings::SystemData &data() { return m_data; }
    protocol::MatrixModel &model() { return m_model; }
    protocol::TrafficLog &log() { return m_log; }
    protocol::Dispatcher &dispatcher() { return m_dispatcher; }
    protocol::RelayServer &relay() { return *m_relay; }
    router::OutputLocks &locks() { return *m_locks; }
    router::TakeMode &takeMode() { return *m_takeMode; }
    router::RouterServer &router() { return *m_router; }
    web::WebRemote &web() { return *m_web; }
    ReadBack &readBack() { return *m_readBack; }
    protocol::SerialPort &comm() { return m_comm; }

    /// Parses one received chunk: logs it, stores it as the last reply, and applies a status or
    /// model reply. Throws util::Error when a model reply's designation cannot be parsed
    /// (the address and model text are already set then).
    void HandleReply(const QByteArray &bytes);

    /// The audit trail (AuditLog::DefaultFolder() until setAuditFolder()).
    protocol::AuditLog &auditLog() { return *m_audit; }
    void setAuditFolder(const QString &folder);
    /// Who sends the commands that no AuditScope names: the window (the default) or matrixctl.
    void setDefaultAuditOrigin(protocol::AuditOrigin origin);
    /// Writes one event to the trail (the time filled in when 0) and announces it.
    void recordAudit(protocol::AuditEvent event);

    /// DNS-SD service types of the servers: the router control server as router apps browse
    /// for it (TXT class=Videohub), the web remote, and the matrix control server.
    static inline const QString kRouterServiceType = QStringLiteral("_blackmagic._tcp");
    static inline const QString kWebServiceType = QStringLiteral("_http._tcp");
    static inline const QString kRelayServiceType = QStringLiteral("_vududoro._tcp");
    /// The advertiser's keys of the three records.
    static inline const QString kRouterRecord = QStringLiteral("router");
    static inline const QString kWebRecord = QStringLiteral("web");
    static inline const QString kRelayRecord = QStringLiteral("relay");

    /// Makes the servers findable on the local network through `advertiser` (null: they are
    /// not advertised, the default): each one's record is published while it listens, with its
    /// port, and withdrawn when it stops; a change of name, model or ID publishes it again.
    void setAdvertiser(std::unique_ptr<discovery::ServiceAdvertiser> advertiser);
    discovery::ServiceAdvertiser *advertiser() const { return m_advertiser.get(); }
    /// The switcher's friendly name, for the advertised records and the router clients; empty
    /// (the default): settings::DefaultFriendlyName() of the model and this host.
    void setFriendlyName(const QString &name);
    QString friendlyName() const;
    /// The host named by the default friendly name (QSysInfo::machineHostName() until set).
    void setHostName(const QString &host);

signals:
    /// An event was written to the audit trail (or tried to be: auditLog().lastError()).
    void auditRecorded(const protocol::AuditEvent &event);
    /// An error raised while handling a receive event (there is no caller to throw to).
    void errorRaised(const QString &message);
    /// The friendly name in force may have changed (set, or the model of the default changed).
    void friendlyNameChanged(const QString &name);

private:
    void onReceiveData(const QByteArray &bytes);
    void onCommandWritten(const QByteArray &bytes);
    void onCommandAudited(const protocol::AuditEvent &source, const QByteArray &bytes, bool sent);
    QList<protocol::RouteEffect> routesSinceAnsweredQuery();
    /// The records follow the servers' state, the name, the model and the unique ID.
    void updateAdvertising();
    /// The friendly name or what the default is made of changed: router clients and records.
    void nameChanged();

    settings::SystemData &m_data;
    protocol::SerialPort &m_comm;
    protocol::MatrixModel m_model;
    protocol::TrafficLog m_log;
    protocol::Dispatcher m_dispatcher;
    std::unique_ptr<ReadBack> m_readBack;
    std::unique_ptr<protocol::RelayServer> m_relay;
    std::unique_ptr<router::OutputLocks> m_locks;
    std::unique_ptr<router::TakeMode> m_takeMode;
    std::unique_ptr<router::RouterServer> m_router;
    std::unique_ptr<web::WebRemote> m_web;
    std::unique_ptr<protocol::AuditLog> m_audit;
    std::unique_ptr<discovery::ServiceAdvertiser> m_advertiser;
    QString m_friendlyName;
    QString m_hostName;

    // A status reply answers the oldest query still waiting; what was written after that query
    // reached the switcher after it answered. Each write has a number; the routes written, and
    // the queries waiting, keep theirs.
    quint64 m_writes = 0;
    std::deque<quint64> m_queriesWaiting;
    QList<QPair<quint64, protocol::RouteEffect>> m_recentRoutes;
    static constexpr size_t kMaxQueriesWaiting = 16;
    static constexpr qsizetype kMaxRecentRoutes = 4096;
};

} // namespace session
