#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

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

    /// What Exchange() reports: whether the bytes were delivered, and what the server answered
    /// before it closed (empty when it answered nothing).
    using ExchangeDone = std::function<void(bool delivered, const QByteArray &answer)>;
    /// Sends `bytes` on a connection of its own and reads the answer until the server closes or
    /// `msecs` pass, then calls `done` on the caller's thread. Implementations that can wait
    /// without blocking do so; this one sends as Connect/SendBuf/Disconnect would, reads
    /// nothing, and calls `done` before it returns.
    virtual void Exchange(const QString &host, quint16 port, const QByteArray &bytes, int msecs,
                          ExchangeDone done) {
        (void)msecs;
        bool delivered = Connect(host, port) && SendBuf(bytes) == bytes.size();
        Disconnect();
        done(delivered, QByteArray());
    }
};

} // namespace protocol
