/*
 * Provides a TCP client over QTcpSocket with two paths. The blocking path keeps one socket in
 * m_socket: Connect first drops any earlier connection, resolves the host to IPv4 and connects
 * within one shared deadline; SendBuf then waits until the system has taken every byte; Disconnect
 * closes it. Exchange builds a separate socket for each call and reports the outcome through its
 * callback.
 */
#include "qttcpclient.h"

#include <QDeadlineTimer>
#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <future>
#include <thread>

namespace protocol {

QtTcpClient::QtTcpClient() = default;

QtTcpClient::~QtTcpClient() {
    Disconnect();
}

QHostAddress QtTcpClient::ResolveIPv4(const QString &host, int msecs) {
    const QString name = host.trimmed();
    if (name.isEmpty())
        return {};
    // A leading digit means a literal address that is parsed and never looked up, so an IPv6
    // literal starting with a digit returns null.
    if (name.at(0).unicode() >= '0' && name.at(0).unicode() <= '9') {
        QHostAddress address;
        if (address.setAddress(name) && address.protocol() == QAbstractSocket::IPv4Protocol)
            return address;
        return {};
    }
    // Resolve on a thread of its own and wait at most `msecs`: a slow name server cannot hold
    // the caller longer, and no events are dispatched meanwhile (no nested event loop).
    auto lookup = std::make_shared<std::packaged_task<QHostAddress()>>([name] {
        for (const QHostAddress &a : QHostInfo::fromName(name).addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol)
                return a;
        }
        return QHostAddress();
    });
    std::future<QHostAddress> result = lookup->get_future();
    // The detached thread holds its own share of the task, so a lookup that outlasts the wait
    // still runs safely; its result is then dropped.
    std::thread([lookup] { (*lookup)(); }).detach();
    if (result.wait_for(std::chrono::milliseconds(msecs)) != std::future_status::ready)
        return {};
    return result.get();
}

bool QtTcpClient::Connect(const QString &host, quint16 port) {
    Disconnect();
    // One deadline covers lookup and connect: if the lookup used 2900 of 3000 ms, waitForConnected
    // gets 100 ms.
    const QDeadlineTimer deadline(kConnectTimeoutMs);
    const QHostAddress address = ResolveIPv4(host, kConnectTimeoutMs);
    if (address.isNull())
        return false;
    m_socket = std::make_unique<QTcpSocket>();
    m_socket->connectToHost(address, port);
    // Never below 1 ms, even when the lookup used up all the time.
    const int left = static_cast<int>(qMax<qint64>(1, deadline.remainingTime()));
    if (!m_socket->waitForConnected(left)) {
        m_socket->abort();
        return false;
    }
    return true;
}

qint64 QtTcpClient::SendBuf(const QByteArray &bytes) {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return -1;
    const qint64 n = m_socket->write(bytes);
    if (n < 0)
        return -1;
    // Hand everything to the system before the caller disconnects.
    while (m_socket->bytesToWrite() > 0) {
        // Each wait is bounded, so a stalled peer yields -1 even though some bytes were queued.
        if (!m_socket->waitForBytesWritten(kConnectTimeoutMs))
            return -1;
    }
    return n;
}

void QtTcpClient::Disconnect() {
    if (!m_socket)
        return;
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        m_socket->disconnectFromHost();
        // The socket may already be unconnected when nothing was left to send.
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->waitForDisconnected(kConnectTimeoutMs);
    }
    m_socket->abort();
    m_socket.reset();
}

void QtTcpClient::Exchange(const QString &host, quint16 port, const QByteArray &bytes, int msecs,
                           ExchangeDone done) {
    // Everything lives on the socket, which goes when the exchange ends; no caller waits.
    auto *socket = new QTcpSocket();
    auto *timer = new QTimer(socket);
    // delivered becomes true once every byte is written; finished lets finish run once, since the
    // timer, disconnected and error can each trigger it.
    struct State {
        qint64 unwritten = 0;
        bool delivered = false;
        bool finished = false;
        QByteArray answer;
    };
    auto state = std::make_shared<State>();
    state->unwritten = bytes.size();
    auto finish = [socket, state, done] {
        if (state->finished)
            return;
        state->finished = true;
        // Drops every connection of the socket, so no further signal reaches these lambdas.
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
        done(state->delivered, state->answer);
    };
    QObject::connect(timer, &QTimer::timeout, socket, finish);
    QObject::connect(socket, &QTcpSocket::connected, socket,
                     [socket, bytes] { socket->write(bytes); });
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [state](qint64 n) {
        state->unwritten -= n;
        if (state->unwritten <= 0)
            state->delivered = true;
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, state] {
        const QByteArray part = socket->readAll();
        // Keeps at most kMaxAnswer bytes: with 8000 kept and 500 arriving, only 192 are added.
        state->answer += part.left(kMaxAnswer - state->answer.size());
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, finish);
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                     [socket, state, finish](QAbstractSocket::SocketError) {
                         state->answer += socket->readAll().left(kMaxAnswer - state->answer.size());
                         finish();
                     });
    timer->setSingleShot(true);
    timer->start(msecs);
    const QString name = host.trimmed();
    if (name.isEmpty()) {
        // An empty host ends the exchange on the next event loop turn, so done is never called
        // from inside Exchange.
        QTimer::singleShot(0, socket, finish);
        return;
    }
    socket->connectToHost(name, port, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
}

} // namespace protocol
