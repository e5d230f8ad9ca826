#pragma once

#include "tcpclient.h"

#include <QHostAddress>
#include <memory>

class QTcpSocket;

namespace protocol {

/// The TCP client over QTcpSocket: a synchronous connect bounded by kConnectTimeoutMs, one send,
/// then close; Exchange() works without blocking and reads the server's answer.
class QtTcpClient : public TcpClient {
public:
    static constexpr int kConnectTimeoutMs = 3000;

    QtTcpClient();
    ~QtTcpClient() override;

    bool Connect(const QString &host, quint16 port) override;
    qint64 SendBuf(const QByteArray &bytes) override;
    void Disconnect() override;
    void Exchange(const QString &host, quint16 port, const QByteArray &bytes, int msecs,
                  ExchangeDone done) override;
    /// Largest answer Exchange() keeps.
    static constexpr int kMaxAnswer = 8192;

    /// The IPv4 address of `host`: a dotted address when it starts with a digit, else the first
    /// IPv4 address the name resolves to (waiting at most `msecs`); null when there is none.
    static QHostAddress ResolveIPv4(const QString &host, int msecs = kConnectTimeoutMs);

private:
    std::unique_ptr<QTcpSocket> m_socket;
};

} // namespace protocol
