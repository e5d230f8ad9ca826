#pragma once

#include <QByteArray>
#include <QString>

namespace protocol {

constexpr quint16 kMatrixServerPort = 64710;

/// One-shot TCP client: connect (bounded, synchronous), send once, disconnect. Never reads.
class TcpClient {
public:
    virtual ~TcpClient() = default;
    /// Connects to `host` (a dotted IPv4 address when it starts with a digit, else a name
    /// resolved to its first IPv4 address); true when the connection stands.
    virtual bool Connect(const QString &host, quint16 port) = 0;
    /// One send of all bytes; -1 on error.
    virtual qint64 SendBuf(const QByteArray &bytes) = 0;
    /// Shuts down and closes the socket; harmless when nothing is connected.
    virtual void Disconnect() = 0;
};

} // namespace protocol
