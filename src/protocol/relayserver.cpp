#include "relayserver.h"

#include "dispatcher.h"
#include "matrixmodel.h"
#include "tcpclient.h"
#include "util/encoding.h"
#include "util/textutil.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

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
    while (m_server && m_serving.size() < kMaxInService && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        // The socket outlives the listener when the server is switched off meanwhile.
        socket->setParent(this);
        startService(socket);
    }
}

void RelayServer::startService(QTcpSocket *socket) {
    m_serving.insert(socket, socket->peerAddress());
    auto *silence = new QTimer(socket);
    silence->setSingleShot(true);
    silence->setObjectName(QStringLiteral("silence"));
    connect(silence, &QTimer::timeout, this, [this, socket] { finish(socket, {}); });
    connect(socket, &QTcpSocket::readyRead, this,
            [this, socket] { finish(socket, socket->read(kMaxRequest)); });
    // A peer that closes without sending anything, or a failed receive: an empty request.
    connect(socket, &QTcpSocket::disconnected, this,
            [this, socket] { finish(socket, socket->read(kMaxRequest)); });
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this, socket] { finish(socket, socket->read(kMaxRequest)); });
    silence->start(m_silenceMs);
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(
            this, [this, socket] { finish(socket, socket->read(kMaxRequest)); },
            Qt::QueuedConnection);
}

void RelayServer::finish(QTcpSocket *socket, const QByteArray &request) {
    const auto it = m_serving.constFind(socket);
    if (it == m_serving.cend())
        return; // served already
    const QHostAddress peer = it.value();
    m_serving.erase(it);
    disconnect(socket, nullptr, this, nullptr);
    if (auto *silence = socket->findChild<QTimer *>(QStringLiteral("silence")))
        silence->stop();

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
        socket->deleteLater();
    } else {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kLingerMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
    }
    emit requestHandled(peer, request, reply);
    serveMore();
}

} // namespace protocol
