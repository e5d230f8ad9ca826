#include "relayserver.h"

#include "dispatcher.h"
#include "matrixmodel.h"
#include "relayconnection.h"
#include "tcpclient.h"
#include "timer.h"
#include "util/encoding.h"
#include "util/textutil.h"

#include <QSocketNotifier>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace protocol {

// Connections taken off the system's queue per wake-up of the listener, so that a flood of
// connections does not keep the served ones waiting.
static constexpr int kAcceptsPerWake = 256;

QString RelayReply(const QString &requestText, const MatrixModel &model) {
    if (requestText == QLatin1String("*!")) {
        QString reply = model.deviceId() + QLatin1Char(':');
        const int outputs = model.outPorts();
        reply.reserve(reply.size() + 2 * outputs);
        for (int o = 1; o <= outputs; ++o)
            reply += util::FormatNum(model.route(o), 0, 2);
        return reply;
    }
    if (requestText == QLatin1String("*?!"))
        return model.deviceId() + QLatin1Char(':') + model.mtrxKind();
    return model.lastReply();
}

RelayServer::RelayServer(MatrixModel &model, Dispatcher &dispatcher, QObject *parent,
                         TimerFactory *timers)
    : QObject(parent), m_model(model), m_dispatcher(dispatcher),
      m_timers(timers ? *timers : QtTimerFactory::instance()), m_port(kMatrixServerPort) {
    connect(&m_dispatcher, &Dispatcher::serialWritten, this, &RelayServer::updateHoldBack);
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
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    bool isV4 = false;
    const quint32 ip = m_address.toIPv4Address(&isV4);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(isV4 ? ip : INADDR_ANY);
    socklen_t length = sizeof address;
    // A long backlog: the program takes connections off it at once, so it only has to hold a
    // burst until the next turn of the event loop. A short one overflows under a burst, and the
    // system then drops connection attempts (or the first data of cookie-made connections).
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, kBacklog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_boundPort = ntohs(address.sin_port);
    m_listener = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listener, &QSocketNotifier::activated, this, &RelayServer::onAcceptable);
    return true;
}

void RelayServer::closeListener() {
    if (m_listenFd < 0)
        return;
    // The notifier may be the one whose signal is running now: it goes quiet at once and
    // away later, and never watches the closed socket.
    m_listener->setEnabled(false);
    m_listener->deleteLater();
    m_listener = nullptr;
    ::close(m_listenFd);
    m_listenFd = -1;
    m_boundPort = 0;
}

void RelayServer::onAcceptable() {
    for (int i = 0; i < kAcceptsPerWake && m_listenFd >= 0; ++i) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: the rest wait in the system's queue until one closes.
                m_listener->setEnabled(false);
            }
            break;
        }
        const QHostAddress peer(ntohl(address.sin_addr.s_addr));
        if (!m_allow.allows(peer)) {
            ::close(fd); // not on the allow-list: closed unread
            continue;
        }
        auto *connection = new RelayConnection(fd, peer, m_timers, this);
        ++m_open;
        connect(connection, &RelayConnection::requestReady, this, &RelayServer::onRequestReady);
        connect(connection, &RelayConnection::closed, this, &RelayServer::onClosed);
        connection->queue = &m_waiting;
        connection->queuePos = m_waiting.insert(m_waiting.end(), connection);
        // A request that came with the connection is served right here.
        if (!m_holding)
            connection->setReading(true);
    }
    serveMore();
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

void RelayServer::serve(RelayConnection *connection) {
    dequeue(connection);
    const QByteArray request = connection->request();
    const QHostAddress peer = connection->peer();
    // Forward every byte (a zero byte is a port 0 of a multi-switch command); the kind of
    // request is the text up to the first zero byte.
    if (!request.isEmpty())
        m_dispatcher.SendSerial(request);
    const qsizetype zero = request.indexOf('\0');
    const QString text = util::FromWireBytes(zero < 0 ? request : request.left(zero));
    const QByteArray reply = util::ToWireBytes(RelayReply(text, m_model));
    connection->sendReply(reply, kLingerMs);
    emit requestHandled(peer, request, reply);
    updateHoldBack();
    serveMore();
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
}

void RelayServer::onClosed(RelayConnection *connection) {
    dequeue(connection);
    --m_open;
    connection->deleteLater();
    if (m_listener && !m_listener->isEnabled())
        m_listener->setEnabled(true); // a descriptor is free again
    serveMore();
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
