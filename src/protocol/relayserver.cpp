#include "relayserver.h"

#include "dispatcher.h"
#include "matrixmodel.h"
#include "relayconnection.h"
#include "tcpclient.h"
#include "timer.h"
#include "util/encoding.h"
#include "util/socketio.h"
#include "util/textutil.h"

#include <QSocketNotifier>
#include <algorithm>
#include <vector>

namespace protocol {

// Connections taken off the system's queue per wake-up of the listener, so that a flood of
// connections does not keep the served ones waiting.
static constexpr int kAcceptsPerWake = 256;

QString RelayStatusReply(const MatrixModel &model) {
    const int outputs = model.outPorts();
    const bool wide = model.inPorts() >= 100 || outputs >= 100;
    const int width = wide ? 3 : 2;
    QString reply = model.deviceId() + QLatin1Char(':');
    if (wide)
        reply += QLatin1Char('t');
    reply.reserve(reply.size() + 2 * width * outputs);
    for (int o = 1; o <= 2 * outputs; ++o)
        reply += util::FormatNum(model.route(o), 0, width);
    return reply;
}

QString RelayReply(const QString &requestText, const MatrixModel &model) {
    if (requestText == QLatin1String("*!"))
        return RelayStatusReply(model);
    if (requestText == QLatin1String("*?!"))
        return model.deviceId() + QLatin1Char(':') + model.mtrxKind();
    return model.lastReply();
}

RelayServer::RelayServer(MatrixModel &model, Dispatcher &dispatcher, QObject *parent,
                         TimerFactory *timers)
    : QObject(parent), m_model(model), m_dispatcher(dispatcher),
      m_timers(timers ? *timers : QtTimerFactory::instance()), m_port(kMatrixServerPort) {
    connect(&m_dispatcher, &Dispatcher::serialWritten, this, &RelayServer::updateHoldBack);
    connect(&m_dispatcher, &Dispatcher::portRestored, this, &RelayServer::onPortBack);
    connect(&m_dispatcher, &Dispatcher::linkChanged, this, &RelayServer::onPortBack);
    connect(&m_model, &MatrixModel::statusReplyReceived, this, &RelayServer::onStatusReply);
    m_acceptRetry = m_timers.createTimer(this);
    connect(m_acceptRetry, &Timer::timeout, this, &RelayServer::updateListener);
}

RelayServer::~RelayServer() {
    closeListener();
    // The connections are children: they close their sockets as they go.
}

bool RelayServer::UpdateServerState(bool active) {
    if (active == isListening())
        return active;
    if (!active) {
        // Connections already taken are served to the end; only the listener stops.
        closeListener();
        emit listeningChanged(false);
        return false;
    }
    bool isV4 = false;
    const quint32 ip = m_address.toIPv4Address(&isV4);
    // A long backlog: the program takes connections off it at once, so it only has to hold a
    // burst until the next turn of the event loop. A short one overflows under a burst, and the
    // system then drops connection attempts (or the first data of cookie-made connections).
    quint16 bound = 0;
    const util::SocketHandle fd = util::OpenTcpListener(isV4 ? ip : 0, m_port, kBacklog, &bound);
    if (fd == util::kNoSocket)
        return false;
    m_listenFd = fd;
    m_boundPort = bound;
    m_listener = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listener, &QSocketNotifier::activated, this, &RelayServer::onAcceptable);
    updateListener();
    emit listeningChanged(true);
    return true;
}

void RelayServer::closeListener() {
    if (m_listenFd == util::kNoSocket)
        return;
    // The notifier may be the one whose signal is running now: it goes quiet at once and
    // away later, and never watches the closed socket.
    m_listener->setEnabled(false);
    m_listener->deleteLater();
    m_listener = nullptr;
    m_acceptRetry->stop();
    util::CloseSocket(m_listenFd);
    m_listenFd = util::kNoSocket;
    m_boundPort = 0;
}

bool RelayServer::isAcceptPaused() const {
    return m_listener && !m_listener->isEnabled();
}

void RelayServer::updateListener() {
    // The notifier is level-triggered: switched on again, it wakes at once for connections that
    // waited in the system's queue meanwhile.
    if (m_listener)
        m_listener->setEnabled(!m_acceptRetry->isActive() &&
                               static_cast<int>(m_waiting.size()) < kMaxWaiting);
}

void RelayServer::onAcceptable() {
    for (int i = 0; i < kAcceptsPerWake && m_listenFd != util::kNoSocket &&
                    static_cast<int>(m_waiting.size()) < kMaxWaiting;
         ++i) {
        quint32 peerIp = 0;
        util::AcceptOutcome outcome = util::AcceptOutcome::Empty;
        const util::SocketHandle fd = util::AcceptConnection(m_listenFd, &peerIp, &outcome);
        if (fd == util::kNoSocket) {
            if (outcome == util::AcceptOutcome::TryAgain)
                continue;
            if (outcome == util::AcceptOutcome::OutOfResources) {
                // Out of descriptors, perhaps held by another server of this process or by
                // another process: the rest wait in the system's queue, and the listener tries
                // again soon (or when one of ours closes), since nobody will tell it.
                m_acceptRetry->start(kAcceptRetryMs);
            }
            break;
        }
        const QHostAddress peer(peerIp);
        if (!m_allow.allows(peer)) {
            util::CloseSocket(fd); // not on the allow-list: closed unread
            continue;
        }
        auto *connection = new RelayConnection(fd, peer, m_timers, this);
        ++m_open;
        connect(connection, &RelayConnection::requestReady, this, &RelayServer::onRequestReady);
        connect(connection, &RelayConnection::closed, this, &RelayServer::onClosed);
        connect(connection, &RelayConnection::parkExpired, this, &RelayServer::onParkExpired);
        connection->queue = &m_waiting;
        connection->queuePos = m_waiting.insert(m_waiting.end(), connection);
        // A request that came with the connection is served right here.
        if (!m_holding)
            connection->setReading(true);
    }
    serveMore();
    updateListener();
}

void RelayServer::dequeue(RelayConnection *connection) {
    if (!connection->queue)
        return;
    if (connection->queue == &m_serving)
        --m_inService;
    connection->queue->erase(connection->queuePos);
    connection->queue = nullptr;
}

void RelayServer::onRequestReady(RelayConnection *connection) {
    // A request that has arrived is served at once, waiting or in service: the limit counts the
    // connections the server waits on. While holding back nothing is read, so nothing arrives.
    if (!m_holding)
        serve(connection);
}

bool RelayServer::portUp() const {
    return m_dispatcher.portOpen() && !m_dispatcher.isPortLost() && m_dispatcher.serialReady();
}

void RelayServer::serve(RelayConnection *connection) {
    dequeue(connection);
    forward(connection);
    updateHoldBack();
    serveMore();
}

void RelayServer::forward(RelayConnection *connection) {
    const QByteArray request = connection->request();
    // The kind of request is the text up to the first zero byte.
    const qsizetype zero = request.indexOf('\0');
    const QString text = util::FromWireBytes(zero < 0 ? request : request.left(zero));
    // A status query is answered with what the switcher answers to it; it waits from before
    // the write on, since a switcher may answer before the write returns.
    const bool status = text == QLatin1String("*!");
    if (status)
        m_awaitingStatus.push_back(connection);
    // Forward every byte (a zero byte is a port 0 of a multi-switch command). What cannot be
    // written waits for the port.
    if (!request.isEmpty() && !(portUp() && m_dispatcher.SendSerial(request))) {
        m_awaitingStatus.remove(connection);
        // Held from the first attempt on: kHoldMs in all, however often the port flickers.
        if (std::find(m_heldForPort.begin(), m_heldForPort.end(), connection) ==
            m_heldForPort.end())
            m_heldForPort.push_back(connection);
        if (!connection->isParked())
            connection->park(kHoldMs);
        return;
    }
    m_heldForPort.remove(connection);
    if (!request.isEmpty()) {
        AuditEvent source;
        source.origin = AuditOrigin::Relay;
        source.peer = connection->peer().toString();
        m_dispatcher.auditRelayed(source, request, true);
    }
    if (status) {
        if (std::find(m_awaitingStatus.begin(), m_awaitingStatus.end(), connection) !=
            m_awaitingStatus.end())
            connection->park(kStatusWaitMs);
        return;
    }
    answer(connection, util::ToWireBytes(RelayReply(text, m_model)));
}

void RelayServer::answer(RelayConnection *connection, const QByteArray &reply) {
    m_heldForPort.remove(connection);
    m_awaitingStatus.remove(connection);
    connection->sendReply(reply, kLingerMs);
    emit requestHandled(connection->peer(), connection->request(), reply);
}

void RelayServer::onParkExpired(RelayConnection *connection) {
    if (std::find(m_awaitingStatus.begin(), m_awaitingStatus.end(), connection) !=
        m_awaitingStatus.end()) {
        // The switcher did not answer in time: the routing as the program knows it.
        answer(connection, util::ToWireBytes(RelayStatusReply(m_model)));
        return;
    }
    m_heldForPort.remove(connection);
    // The port did not return: closed without a reply, never answered as if it had been sent.
    connection->abort();
}

void RelayServer::onPortBack() {
    if (m_heldForPort.empty() || !portUp())
        return;
    const std::vector<RelayConnection *> held(m_heldForPort.begin(), m_heldForPort.end());
    m_heldForPort.clear();
    for (RelayConnection *c : held) {
        if (c->state() != RelayConnection::State::Closed)
            forward(c);
    }
    updateHoldBack();
}

void RelayServer::onStatusReply(const QString &text) {
    if (m_awaitingStatus.empty())
        return;
    const QByteArray reply = util::ToWireBytes(text);
    const std::vector<RelayConnection *> waiting(m_awaitingStatus.begin(), m_awaitingStatus.end());
    for (RelayConnection *c : waiting)
        answer(c, reply);
}

void RelayServer::serveMore() {
    if (m_inServeMore)
        return;
    m_inServeMore = true;
    while (!m_holding && m_inService < kMaxInService && !m_waiting.empty()) {
        RelayConnection *connection = m_waiting.front();
        if (connection->hasRequest()) {
            serve(connection);
            continue;
        }
        dequeue(connection);
        connection->queue = &m_serving;
        connection->queuePos = m_serving.insert(m_serving.end(), connection);
        ++m_inService;
        connection->startService(m_silenceMs);
    }
    m_inServeMore = false;
    updateListener();
}

void RelayServer::onClosed(RelayConnection *connection) {
    dequeue(connection);
    m_heldForPort.remove(connection);
    m_awaitingStatus.remove(connection);
    --m_open;
    connection->deleteLater();
    m_acceptRetry->stop(); // a descriptor is free again
    serveMore();
    updateListener();
}

void RelayServer::updateHoldBack() {
    const qint64 pending = m_dispatcher.serialPending();
    if (!m_holding && pending >= kSerialBound) {
        m_holding = true;
        for (RelayConnection *c : m_serving)
            c->pauseService();
        for (RelayConnection *c : m_waiting)
            c->setReading(false);
        emit holdingBackChanged(true, pending);
    } else if (m_holding && pending <= kSerialBound / 2) {
        m_holding = false;
        emit holdingBackChanged(false, pending);
        // Serving one may start the hold again, and serves change the lists: walk copies.
        const std::vector<RelayConnection *> serving(m_serving.begin(), m_serving.end());
        const std::vector<RelayConnection *> waiting(m_waiting.begin(), m_waiting.end());
        for (RelayConnection *c : serving) {
            if (m_holding)
                break;
            if (c->queue != &m_serving)
                continue;
            if (c->hasRequest())
                serve(c);
            else
                c->resumeService(m_silenceMs);
        }
        for (RelayConnection *c : waiting) {
            if (m_holding)
                break;
            if (c->queue != &m_waiting)
                continue;
            if (c->hasRequest())
                serve(c);
            else
                c->setReading(true);
        }
        serveMore();
    }
}

} // namespace protocol
