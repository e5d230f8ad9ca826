#pragma once

#include "protocol/tcpclient.h"

#include <QList>
#include <QStringList>

namespace testsupport {

/// A TCP client that connects as told and records every call.
class FakeTcpClient : public protocol::TcpClient {
public:
    bool Connect(const QString &host, quint16 port) override {
        calls << QStringLiteral("Connect %1:%2").arg(host).arg(port);
        connected = connectResult;
        return connected;
    }
    qint64 SendBuf(const QByteArray &bytes) override {
        calls << QStringLiteral("SendBuf");
        if (!connected)
            return -1;
        sent.append(bytes);
        return bytes.size();
    }
    void Disconnect() override {
        calls << QStringLiteral("Disconnect");
        connected = false;
    }
    /// Delivered when the connection can be made, answered with `answer`; at once.
    void Exchange(const QString &host, quint16 port, const QByteArray &bytes, int msecs,
                  ExchangeDone done) override {
        (void)msecs;
        calls << QStringLiteral("Exchange %1:%2").arg(host).arg(port);
        if (!connectResult) {
            done(false, QByteArray());
            return;
        }
        sent.append(bytes);
        done(true, answer);
    }

    bool connectResult = true;
    bool connected = false;
    QStringList calls;
    QList<QByteArray> sent;
    QByteArray answer; // what a server answers to Exchange()
};

} // namespace testsupport
