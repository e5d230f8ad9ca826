#include "qttcpclient.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>

namespace protocol {

QtTcpClient::QtTcpClient() = default;

QtTcpClient::~QtTcpClient() {
    Disconnect();
}

QHostAddress QtTcpClient::ResolveIPv4(const QString &host, int msecs) {
    const QString name = host.trimmed();
    if (name.isEmpty())
        return {};
    if (name.at(0).isDigit()) {
        QHostAddress address;
        if (address.setAddress(name) && address.protocol() == QAbstractSocket::IPv4Protocol)
            return address;
        return {};
    }
    // Resolve asynchronously under a local loop so that a slow name server cannot hold the
    // caller longer than `msecs`.
    QHostAddress found;
    QEventLoop loop;
    bool done = false;
    const int id = QHostInfo::lookupHost(name, &loop, [&](const QHostInfo &info) {
        for (const QHostAddress &a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                found = a;
                break;
            }
        }
        done = true;
        loop.quit();
    });
    if (!done) {
        QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!done)
        QHostInfo::abortHostLookup(id);
    return found;
}

bool QtTcpClient::Connect(const QString &host, quint16 port) {
    Disconnect();
    const QDeadlineTimer deadline(kConnectTimeoutMs);
    const QHostAddress address = ResolveIPv4(host, kConnectTimeoutMs);
    if (address.isNull())
        return false;
    m_socket = std::make_unique<QTcpSocket>();
    m_socket->connectToHost(address, port);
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
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->waitForDisconnected(kConnectTimeoutMs);
    }
    m_socket->abort();
    m_socket.reset();
}

} // namespace protocol
