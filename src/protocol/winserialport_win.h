#pragma once

#include "comportmap.h"
#include "serialport.h"

#include <QList>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace protocol {

/// The serial component on Windows, straight on the system's communications API: "COMn" opened
/// as it is, the line set to 8N1 without flow control with DTR and RTS off, 4096-byte driver
/// queues, a read interval time-out of 100 ms and no total time-outs. A reader thread takes
/// each chunk with one overlapped ReadFile (the interval time-out ends it after more than
/// 100 ms of silence, the 2048-byte buffer when it is full) and hands it to the owner's thread;
/// a writer thread sends the queued bytes in call order. Reading does not wait for a
/// communications event first, so a port whose driver reports none (a pseudo-terminal behind
/// Wine's COM port) reads as well as a real one.
class WinSerialPort : public SerialPort {
    Q_OBJECT
public:
    static constexpr int kChunkBytes = 2048;
    static constexpr int kQueueBytes = 4096;
    static constexpr unsigned kReadIntervalMs = 100;

    explicit WinSerialPort(QObject *parent = nullptr);
    ~WinSerialPort() override;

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

    void setPortMap(const ComPortMap &map) { m_map = map; }
    const ComPortMap &portMap() const { return m_map; }

    /// Owner thread only: blocks until every queued byte has been written or `msecs` have
    /// passed; true when nothing is left to write.
    bool waitForWritten(int msecs);

private:
    void closePort(bool discard);
    void readLoop();
    void writeLoop();
    void onChunk(const QByteArray &bytes, quint64 number);
    void onReadFailed(const QString &reason);

    ComPortMap m_map;
    SerialOpenError m_lastError;
    QString m_commName;
    quint32 m_baudRate = 9600;
    std::atomic<bool> m_open{false};
    void *m_handle = nullptr; // HANDLE of the open port
    void *m_stop = nullptr;   // manual-reset event: the threads end
    std::thread m_reader;
    std::thread m_writer;
    std::atomic<quint64> m_chunksRead{0};
    quint64 m_discardUpTo = 0; // owner thread: chunks read up to this number are dropped

    mutable std::mutex m_writeLock;
    std::condition_variable m_writeWake;
    std::condition_variable m_writeDone;
    QList<QByteArray> m_pendingWrites; // guarded by m_writeLock
    qint64 m_pendingBytes = 0;         // guarded by m_writeLock, includes the write in flight
    bool m_stopping = false;           // guarded by m_writeLock
};

} // namespace protocol
