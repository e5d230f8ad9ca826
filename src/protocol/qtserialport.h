#pragma once

#include "comportmap.h"
#include "receivechunker.h"
#include "serialport.h"

#include <QMutex>
#include <QSerialPort>
#include <QTimer>
#include <atomic>

namespace protocol {

/// The serial component over QSerialPort. The port lives on the thread that owns this object:
/// it reads there, cuts the input into chunks (receiveData) and writes there; WriteCommData may
/// be called from any thread and queues the bytes in call order. A port that disappears while
/// open (a USB adapter pulled out) is closed and counts as not open.
class QtSerialPort : public SerialPort {
    Q_OBJECT
public:
    explicit QtSerialPort(QObject *parent = nullptr);
    ~QtSerialPort() override;

    void StopComm() override;
    void setCommName(const QString &name) override { m_commName = name; }
    QString commName() const { return m_commName; }
    void setBaudRate(quint32 rate) override { m_baudRate = rate; }
    quint32 baudRate() const { return m_baudRate; }
    int StartComm() override;
    bool WriteCommData(const QByteArray &bytes) override;
    bool isOpen() const override { return m_open.load(); }
    qint64 bytesToWrite() const override;
    void discardInput() override;

    SerialOpenError lastOpenError() const override { return m_lastError; }

    /// Where "COMn" names lead from now on. Unless set, every StartComm reads the current user's
    /// stored mapping anew (a mapping changed meanwhile, by matrixctl or the Setup page, is used).
    void setPortMap(const ComPortMap &map) {
        m_map = map;
        m_mapFixed = true;
    }
    /// The mapping used by the last StartComm (or set).
    const ComPortMap &portMap() const { return m_map; }

    /// Owner thread only: blocks until every queued byte has left the driver's queue or `msecs`
    /// have passed; true when nothing is left to write (a program that exits after sending
    /// calls this, since closing discards pending data).
    bool waitForWritten(int msecs);

private:
    void flushPendingWrites();
    void noteOpenFailure(const QString &device);
    void onReadyRead();
    void onSilence();
    void onErrorOccurred(QSerialPort::SerialPortError error);
    void deliver(const QByteArray &chunk);

    QSerialPort *m_port;
    QTimer m_silence;
    ReceiveChunker m_chunker;
    ComPortMap m_map;
    bool m_mapFixed = false;
    SerialOpenError m_lastError;
    QString m_commName;
    quint32 m_baudRate = 9600;
    std::atomic<bool> m_open{false};
    mutable QMutex m_writeLock;
    QList<QByteArray> m_pendingWrites; // guarded by m_writeLock
    qint64 m_pendingBytes = 0;         // guarded by m_writeLock
    bool m_flushQueued = false;        // guarded by m_writeLock
};

} // namespace protocol
