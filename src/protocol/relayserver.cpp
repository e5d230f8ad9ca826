#include "relayserver.h"

#include "dispatcher.h"
#include "matrixmodel.h"
#include "tcpclient.h"
#include "util/encoding.h"
#include "util/textutil.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimerEvent>

namespace protocol {

// How long a served connection may take to pass its reply on before it is dropped.
static constexpr int kLingerMs = 5000;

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

RelayServer::RelayServer(MatrixModel &model, Dispatcher &dispatcher, QObject *parent)
    : QObject(parent), m_model(model), m_dispatcher(dispatcher), m_port(kMatrixServerPort) {}

RelayServer::~RelayServer() {
    UpdateServerState(false);
}

bool RelayServer::isListening() const {
    return m_server && m_server->isListening();
}

quint16 RelayServer::serverPort() const {
    return isListening() ? m_server->serverPort() : 0;
}

bool RelayServer::UpdateServerState(bool active) {
    if (active == isListening())
        return active;
    if (!active) {
        // Connections in service finish on their own; only the listener stops.
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
        return false;
    }
    auto *server = new QTcpServer(this);
    server->setListenBacklogSize(kBacklog);
    // Connections beyond those in service wait in the server's queue, and beyond that in the
    // system's listen backlog; taking them off the short backlog at once keeps a burst of
    // clients from having their connection attempts dropped.
    server->setMaxPendingConnections(kMaxWaiting);
    connect(server, &QTcpServer::newConnection, this, &RelayServer::onNewConnection);
    if (!server->listen(m_address, m_port)) {
        delete server;
        return false;
    }
    m_server = server;
    return true;
}

void RelayServer::onNewConnection() {
    serveMore();
}

void RelayServer::serveMore() {
    while (m_server && m_inService < kMaxInService && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        if (!m_allow.allows(socket->peerAddress())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The socket outlives the listener when the server is switched off meanwhile.
        socket->setParent(this);
        startService(socket);
    }
}

void RelayServer::startService(QTcpSocket *socket) {
    const int timer = startTimer(m_silenceMs);
    m_connections.insert(socket, Connection{socket->peerAddress(), timer, true});
    m_timers.insert(timer, socket);
    ++m_inService;
    connect(socket, &QTcpSocket::readyRead, this,
            [this, socket] { finish(socket, socket->read(kMaxRequest)); });
    // A peer that closes without sending anything, or a failed receive: an empty request.
    connect(socket, &QTcpSocket::disconnected, this,
            [this, socket] { finish(socket, socket->read(kMaxRequest)); });
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this, socket] { finish(socket, socket->read(kMaxRequest)); });
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(
            this, [this, socket] { finish(socket, socket->read(kMaxRequest)); },
            Qt::QueuedConnection);
}

void RelayServer::timerEvent(QTimerEvent *event) {
    QTcpSocket *socket = m_timers.take(event->timerId());
    killTimer(event->timerId());
    if (!socket)
        return;
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->timerId = 0;
    if (it->serving) {
        finish(socket, {}); // silent for too long: an empty request
    } else {
        // The peer did not take the reply in time.
        m_connections.erase(it);
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
}

void RelayServer::onLingerDone(QTcpSocket *socket) {
    auto it = m_connections.find(socket);
    if (it == m_connections.end() || it->serving)
        return;
    if (it->timerId != 0) {
        killTimer(it->timerId);
        m_timers.remove(it->timerId);
    }
    m_connections.erase(it);
    disconnect(socket, nullptr, this, nullptr);
    socket->deleteLater();
}

void RelayServer::finish(QTcpSocket *socket, const QByteArray &request) {
    auto it = m_connections.find(socket);
    if (it == m_connections.end() || !it->serving)
        return; // served already
    const QHostAddress peer = it->peer;
    it->serving = false;
    --m_inService;
    if (it->timerId != 0) {
        killTimer(it->timerId);
        m_timers.remove(it->timerId);
        it->timerId = 0;
    }
    disconnect(socket, nullptr, this, nullptr);

    // Forward every byte (a zero byte is a port 0 of a multi-switch command); the kind of
    // request is the text up to the first zero byte.
    if (!request.isEmpty())
        m_dispatcher.SendSerial(request);
    const qsizetype zero = request.indexOf('\0');
    const QString text = util::FromWireBytes(zero < 0 ? request : request.left(zero));
    const QByteArray reply = util::ToWireBytes(RelayReply(text, m_model));

    // The rest of an over-long request is never used; taking it in lets the close be orderly.
    socket->readAll();
    if (socket->state() == QAbstractSocket::ConnectedState) {
        if (!reply.isEmpty())
            socket->write(reply);
        socket->disconnectFromHost();
    }
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        m_connections.erase(it);
        socket->deleteLater();
    } else {
        // Closing waits until the reply is out; a peer that never takes it is cut off.
        it->timerId = startTimer(kLingerMs);
        m_timers.insert(it->timerId, socket);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onLingerDone(socket); });
    }
    emit requestHandled(peer, request, reply);
    serveMore();
}

} // namespace protocol
