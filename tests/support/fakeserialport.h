#pragma once

#include "protocol/serialport.h"

#include <QList>
#include <QMutex>
#include <QStringList>
#include <functional>

namespace testsupport {

/// A serial port that opens as told, records what is written and delivers chunks on feed().
class FakeSerialPort : public protocol::SerialPort {
    Q_OBJECT
public:
    using protocol::SerialPort::SerialPort;

    void StopComm() override;
    void setCommName(const QString &name) override { commName = name; }
    void setBaudRate(quint32 rate) override { baudRate = rate; }
    int StartComm() override;
    bool WriteCommData(const QByteArray &bytes) override;
    bool isOpen() const override { return open; }
    protocol::SerialOpenError lastOpenError() const override {
        return open ? protocol::SerialOpenError{} : openError;
    }
    qint64 bytesToWrite() const override { return pendingBytes; }

    /// With holdWrites set, written bytes wait (a line that does not drain) until drain().
    bool holdWrites = false;
    qint64 pendingBytes = 0;
    /// The waiting bytes leave: nothing waits any more, bytesWritten is announced.
    void drain() {
        pendingBytes = 0;
        emit bytesWritten();
    }
    /// The port goes away as a removed adapter would.
    void lose(const QString &reason = QStringLiteral("gone")) {
        open = false;
        pendingBytes = 0;
        emit portLost(reason);
    }

    /// Delivers one received chunk as the port would.
    void feed(const QByteArray &bytes) { emit receiveData(bytes); }
    /// Every write, in call order.
    QList<QByteArray> writes() const;
    /// All written bytes joined.
    QByteArray written() const;
    /// Forgets what was written so far.
    void clearWrites();

    QString commName;
    quint32 baudRate = 0;
    bool open = false;
    int startResult = 1; // what StartComm gives
    /// What lastOpenError() tells after a failed StartComm.
    protocol::SerialOpenError openError;
    bool throwOnStart = false; // StartComm throws instead
    QStringList calls;         // "StopComm", "StartComm" in order
    /// Called on every accepted write, on the writing thread (a switcher that answers at once).
    std::function<void(const QByteArray &)> onWrite;

private:
    mutable QMutex m_lock;
    QList<QByteArray> m_writes;
};

} // namespace testsupport
