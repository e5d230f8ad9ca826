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

    bool connectResult = true;
    bool connected = false;
    QStringList calls;
    QList<QByteArray> sent;
};

} // namespace testsupport
