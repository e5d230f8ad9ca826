#pragma once

#include "serialfailure.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace protocol {

/// The serial component as the program uses it (8N1, no flow control, DTR and RTS off).
class SerialPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Closes the port if it is open, discarding pending data.
    virtual void StopComm() = 0;
    /// Port name ("COM1".."COM8" or a device path), set before StartComm.
    virtual void setCommName(const QString &name) = 0;
    virtual void setBaudRate(quint32 rate) = 0;
    /// 1 when open and reading; 0 already open, -1 cannot open, -2 not a serial device, ...
    virtual int StartComm() = 0;
    /// Queues bytes for writing and returns at once; false when closed or empty. Bytes of
    /// successive calls go out in call order. May be called from any thread.
    virtual bool WriteCommData(const QByteArray &bytes) = 0;
    virtual bool isOpen() const = 0;
    /// Bytes accepted by WriteCommData that have not reached the line yet.
    virtual qint64 bytesToWrite() const { return 0; }
    /// Drops whatever has arrived and not been delivered yet (an answer to an earlier program's
    /// query must not be taken for the answer to the next one).
    virtual void discardInput() {}
    /// Why the last StartComm failed (kind None after a success or when the component cannot
    /// tell), with the device path it tried.
    virtual SerialOpenError lastOpenError() const { return {}; }

signals:
    /// One chunk (1 to 2048 bytes, ended by more than 100 ms of silence), on the owner's thread.
    void receiveData(const QByteArray &bytes);
    /// Some of the waiting bytes went out (bytesToWrite() is smaller now).
    void bytesWritten();
    /// The open port went away (device removed or line error); it is closed now.
    void portLost(const QString &reason);
};

} // namespace protocol
