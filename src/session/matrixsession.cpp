#include "matrixsession.h"

#include "discovery/serviceadvertiser.h"
#include "protocol/auditjournal.h"
#include "protocol/commandeffects.h"
#include "protocol/relayserver.h"
#include "protocol/replyparser.h"
#include "protocol/serialport.h"
#include "readback.h"
#include "router/outputlocks.h"
#include "router/routerserver.h"
#include "router/takemode.h"
#include "router/videohubprotocol.h"
#include "settings/friendlyname.h"
#include "util/encoding.h"
#include "util/error.h"
#include "web/webremote.h"

#include <QDateTime>
#include <QSysInfo>

namespace session {

MatrixSession::MatrixSession(settings::SystemData &data, protocol::SerialPort &comm,
                             protocol::TcpClient &tcp, QObject *parent,
                             protocol::TimerFactory *timers)
    : QObject(parent), m_data(data), m_comm(comm),
      m_dispatcher(data, m_log, comm, tcp, nullptr, timers),
      m_readBack(std::make_unique<ReadBack>(m_model, m_dispatcher, timers)),
      m_relay(std::make_unique<protocol::RelayServer>(m_model, m_dispatcher, nullptr, timers)),
      m_locks(std::make_unique<router::OutputLocks>()),
      m_takeMode(std::make_unique<router::TakeMode>()),
      m_router(std::make_unique<router::RouterServer>(m_model, m_dispatcher, *m_locks, *m_takeMode,
                                                      nullptr, timers)),
      m_web(std::make_unique<web::WebRemote>(m_model, m_dispatcher)),
      m_audit(std::make_unique<protocol::AuditLog>(protocol::AuditLog::DefaultFolder())),
      m_hostName(QSysInfo::machineHostName()) {
    connect(&m_dispatcher, &protocol::Dispatcher::commandAudited, this,
            &MatrixSession::onCommandAudited);
    connect(&m_dispatcher, &protocol::Dispatcher::audited, this, &MatrixSession::recordAudit);
    // Under systemd the journal gets each event as fields too (journalctl VUDUDORO_ORIGIN=web).
    if (protocol::UnderJournal())
        m_audit->setJournalSocket(QLatin1String(protocol::kJournalSocket));
    m_dispatcher.setOutputLockQuery([this](int output) { return m_locks->isLocked(output); });
    m_dispatcher.setPortCountQuery([this](int *inPorts, int *outPorts) {
        *inPorts = m_model.inPorts();
        *outPorts = m_model.outPorts();
        return *inPorts >= 1 && *outPorts >= 1;
    });
    connect(&m_comm, &protocol::SerialPort::receiveData, this, &MatrixSession::onReceiveData);
    connect(&m_dispatcher, &protocol::Dispatcher::serverAnswered, this,
            &MatrixSession::onReceiveData);
    connect(&m_dispatcher, &protocol::Dispatcher::commandWritten, this,
            &MatrixSession::onCommandWritten);
    connect(&m_dispatcher, &protocol::Dispatcher::linkChanged, &m_model,
            &protocol::MatrixModel::setLink);
    m_model.setLink(m_dispatcher.linkUp(), m_dispatcher.linkName());
    // Queries sent before the link went down are never answered.
    connect(&m_model, &protocol::MatrixModel::linkChanged, this, [this](bool up) {
        if (!up) {
            m_queriesWaiting.clear();
            m_recentRoutes.clear();
        }
    });
    // Router clients are told the friendly name whether or not anything is advertised.
    m_router->setFriendlyName(friendlyName());
    connect(m_relay.get(), &protocol::RelayServer::listeningChanged, this,
            &MatrixSession::updateAdvertising);
    connect(m_router.get(), &router::RouterServer::listeningChanged, this,
            &MatrixSession::updateAdvertising);
    connect(m_web.get(), &web::WebRemote::listeningChanged, this,
            &MatrixSession::updateAdvertising);
    connect(&m_model, &protocol::MatrixModel::mtrxKindChanged, this, &MatrixSession::nameChanged);
}

MatrixSession::~MatrixSession() {
    // The records go first: the servers stopping below have nothing left to update.
    m_relay->disconnect(this);
    m_router->disconnect(this);
    m_web->disconnect(this);
    m_advertiser.reset();
    // The servers report to their clients until they stop; they go before what they report.
    m_web.reset();
    m_router.reset();
}

void MatrixSession::setAdvertiser(std::unique_ptr<discovery::ServiceAdvertiser> advertiser) {
    m_advertiser = std::move(advertiser);
    updateAdvertising();
}

void MatrixSession::setFriendlyName(const QString &name) {
    m_friendlyName = name.trimmed();
    nameChanged();
}

void MatrixSession::setHostName(const QString &host) {
    m_hostName = host;
    nameChanged();
}

void MatrixSession::nameChanged() {
    m_router->setFriendlyName(friendlyName());
    updateAdvertising();
    emit friendlyNameChanged(friendlyName());
}

QString MatrixSession::friendlyName() const {
    return m_friendlyName.isEmpty() ? settings::DefaultFriendlyName(m_model.mtrxKind(), m_hostName)
                                    : m_friendlyName;
}

void MatrixSession::updateAdvertising() {
    const QString name = friendlyName();
    if (!m_advertiser)
        return;
    const QByteArray id = m_router->uniqueId().toUtf8();
    const QByteArray model = m_router->modelName().toUtf8();
    const auto follow = [this](const QString &key, bool listening,
                               const discovery::ServiceRecord &record) {
        if (listening)
            m_advertiser->publish(key, record);
        else
            m_advertiser->withdraw(key);
    };
    // What router apps read: the product family they filter on, the product's name, the
    // protocol spoken and the unique ID the status dump gives.
    follow(kRouterRecord, m_router->isListening(),
           {name,
            kRouterServiceType,
            m_router->serverPort(),
            {{"txtvers", "1"},
             {"name", model},
             {"class", "Videohub"},
             {"protocol version", router::kProtocolVersion},
             {"internal version", VUDUDORO_VERSION},
             {"unique id", id}}});
    follow(kWebRecord, m_web->isListening(),
           {name, kWebServiceType, m_web->serverPort(), {{"path", "/"}}});
    follow(kRelayRecord, m_relay->isListening(),
           {name,
            kRelayServiceType,
            m_relay->serverPort(),
            {{"txtvers", "1"}, {"model", model}, {"id", id}}});
}

void MatrixSession::setAuditFolder(const QString &folder) {
    const QString journal = m_audit->journalSocket();
    m_audit = std::make_unique<protocol::AuditLog>(folder);
    m_audit->setJournalSocket(journal);
}

void MatrixSession::setDefaultAuditOrigin(protocol::AuditOrigin origin) {
    protocol::AuditEvent source;
    source.origin = origin;
    m_dispatcher.setDefaultAuditSource(source);
}

void MatrixSession::recordAudit(protocol::AuditEvent event) {
    if (event.timeMs == 0)
        event.timeMs = QDateTime::currentMSecsSinceEpoch();
    m_audit->append(event);
    emit auditRecorded(event);
}

void MatrixSession::onCommandAudited(const protocol::AuditEvent &source, const QByteArray &bytes,
                                     bool sent) {
    const protocol::CommandEffects effects = protocol::ReadSentCommands(
        bytes, m_model.idChar().isEmpty() ? QChar(u'*') : m_model.idChar().at(0), m_model.inPorts(),
        m_model.outPorts());
    // Queries, polling and settings are no actions: only what routes, and whatever a preset,
    // schedule row or take sent (a preset recall routes what only the switcher knows).
    const bool named = source.action != protocol::AuditAction::Switch;
    if (effects.routes.isEmpty() && !effects.multiRoute && !(named && effects.unknown))
        return;
    protocol::AuditEvent event = source;
    event.timeMs = 0;
    event.outputs.clear();
    event.inputs.clear();
    for (const protocol::RouteEffect &route : effects.routes) {
        event.outputs.append(route.output);
        event.inputs.append(route.input);
    }
    event.command = util::FromWireBytes(bytes);
    event.result = sent ? protocol::AuditResult::Sent : protocol::AuditResult::NotSent;
    event.reason = sent ? QString() : QStringLiteral("link down");
    recordAudit(event);
}

void MatrixSession::HandleReply(const QByteArray &bytes) {
    const protocol::ParsedReply reply = protocol::ParseReply(bytes);
    m_model.setLastReply(reply.text);
    m_log.appendReceived(reply.text);
    if (reply.kind == protocol::ParsedReply::Kind::Status)
        protocol::ApplyReply(reply, m_model, routesSinceAnsweredQuery());
    else
        protocol::ApplyReply(reply, m_model);
}

QList<protocol::RouteEffect> MatrixSession::routesSinceAnsweredQuery() {
    // A reply nobody asked for (or whose query was given up) stands as it is.
    if (m_queriesWaiting.empty()) {
        m_recentRoutes.clear();
        return {};
    }
    const quint64 answered = m_queriesWaiting.front();
    m_queriesWaiting.pop_front();
    QList<protocol::RouteEffect> since;
    for (const auto &r : m_recentRoutes) {
        if (r.first > answered)
            since.append(r.second);
    }
    // Routes written before the oldest query still waiting are in every answer to come.
    const quint64 keepAfter = m_queriesWaiting.empty() ? m_writes : m_queriesWaiting.front();
    m_recentRoutes.removeIf([keepAfter](const auto &r) { return r.first <= keepAfter; });
    return since;
}

void MatrixSession::onReceiveData(const QByteArray &bytes) {
    // The receive event has no caller to report to: errors become an announcement. Replies that
    // arrived in one chunk are read one by one.
    for (const QByteArray &reply : protocol::SplitReplies(bytes)) {
        try {
            HandleReply(reply);
        } catch (const util::Error &e) {
            emit errorRaised(e.message());
        } catch (const std::exception &e) {
            emit errorRaised(QString::fromLocal8Bit(e.what()));
        }
    }
}

void MatrixSession::onCommandWritten(const QByteArray &bytes) {
    // What left is a fact: the model follows it, whoever sent it, and asks the switcher where
    // only the switcher knows the outcome.
    const protocol::CommandEffects effects = protocol::ReadSentCommands(
        bytes, m_model.idChar().isEmpty() ? QChar() : m_model.idChar().at(0), m_model.inPorts(),
        m_model.outPorts());
    protocol::ApplyCommandEffects(effects, m_model);
    ++m_writes;
    if (!m_queriesWaiting.empty()) {
        for (const protocol::RouteEffect &r : effects.routes)
            m_recentRoutes.append({m_writes, r});
        // A switcher that never answers its queries must not make the list grow for ever: the
        // oldest query is given up.
        while (m_recentRoutes.size() > kMaxRecentRoutes && !m_queriesWaiting.empty()) {
            m_queriesWaiting.pop_front();
            const quint64 keepAfter =
                m_queriesWaiting.empty() ? m_writes : m_queriesWaiting.front();
            m_recentRoutes.removeIf([keepAfter](const auto &r) { return r.first <= keepAfter; });
        }
    }
    if (effects.statusQueries > 0) {
        // Routes and a query in one write: which came first is not kept, so the answer is
        // confirmed by one more query.
        if (!effects.routes.isEmpty())
            m_readBack->request();
        for (int q = 0; q < effects.statusQueries; ++q)
            m_queriesWaiting.push_back(m_writes);
        while (m_queriesWaiting.size() > kMaxQueriesWaiting)
            m_queriesWaiting.pop_front();
        m_readBack->noteQuerySent();
    } else if (effects.unknown || effects.multiRoute) {
        m_readBack->request();
    }
}

} // namespace session
