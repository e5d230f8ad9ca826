#include "qtserialport.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace protocol {

QtSerialPort::QtSerialPort(QObject *parent) : SerialPort(parent), m_port(new QSerialPort(this)) {
    m_map = ComPortMap::loadUser();
    m_silence.setSingleShot(true);
    // "More than 100 ms without a byte": the timer fires one millisecond after the limit.
    m_silence.setInterval(ReceiveChunker::kSilenceMs + 1);
    m_silence.setTimerType(Qt::PreciseTimer);
    connect(&m_silence, &QTimer::timeout, this, &QtSerialPort::onSilence);
    connect(m_port, &QSerialPort::readyRead, this, &QtSerialPort::onReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this, &QtSerialPort::onErrorOccurred);
    connect(m_port, &QSerialPort::bytesWritten, this, &SerialPort::bytesWritten);
}

QtSerialPort::~QtSerialPort() {
    // Unlike StopComm, going away does not discard what was written: a program that sends and
    // exits (matrixctl) relies on its last bytes reaching the switcher.
    m_silence.stop();
    m_open.store(false);
    if (m_port->isOpen())
        m_port->close();
}

void QtSerialPort::StopComm() {
    {
        QMutexLocker lock(&m_writeLock);
        m_pendingWrites.clear();
        m_pendingBytes = 0;
    }
    m_silence.stop();
    m_chunker.clear();
    m_open.store(false);
    if (m_port->isOpen()) {
        m_port->clear();
        m_port->close();
    }
}

int QtSerialPort::StartComm() {
    if (m_port->isOpen()) {
        if (m_open.load())
            return 0;
        m_port->close(); // lost while open; its queued close has not run yet
    }
    if (!m_mapFixed)
        m_map = ComPortMap::loadUser();
    const QString device = m_map.devicePath(m_commName);
    m_lastError = SerialOpenError{SerialFailure::None, device, QString()};
    // A link (/dev/serial/by-id/...) opens the device it leads to: the lock file is then the one
    // other programs use for that device.
    const QFileInfo node(device);
    m_port->setPortName(node.isSymLink() && node.exists() ? node.canonicalFilePath() : device);
    if (!m_port->open(QIODevice::ReadWrite)) {
        noteOpenFailure(device);
        return m_port->error() == QSerialPort::UnsupportedOperationError ? -2 : -1;
    }
    const bool lineOk = m_port->setBaudRate(static_cast<qint32>(m_baudRate)) &&
                        m_port->setDataBits(QSerialPort::Data8) &&
                        m_port->setParity(QSerialPort::NoParity) &&
                        m_port->setStopBits(QSerialPort::OneStop) &&
                        m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!lineOk) {
        noteOpenFailure(device);
        m_port->close();
        return -2;
    }
    // Modem lines are held off; a device without them (a pseudo-terminal) refuses, which is fine.
    m_port->setDataTerminalReady(false);
    m_port->setRequestToSend(false);
    m_port->clearError();
    // What the line brought while nobody listened answers nobody's question.
    m_port->clear(QSerialPort::Input);
    m_chunker.clear();
    m_open.store(true);
    return 1;
}

void QtSerialPort::noteOpenFailure(const QString &device) {
    SerialOpenFacts facts;
    facts.error = m_port->error();
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(device);
    facts.exists = ::access(path.constData(), F_OK) == 0;
    facts.accessible = ::access(path.constData(), R_OK | W_OK) == 0;
#else
    // Windows names ("COM3") are not files: the driver's error says it all.
    Q_UNUSED(device);
    facts.exists = facts.error != QSerialPort::DeviceNotFoundError;
    facts.accessible = facts.error != QSerialPort::PermissionError;
#endif
    m_lastError.kind = ClassifySerialFailure(facts);
    if (m_lastError.kind == SerialFailure::None) // failed without a driver error (line settings)
        m_lastError.kind = SerialFailure::Other;
    m_lastError.systemText = m_port->errorString();
}

bool QtSerialPort::WriteCommData(const QByteArray &bytes) {
    if (bytes.isEmpty() || !m_open.load())
        return false;
    const bool here = QThread::currentThread() == thread();
    bool queueFlush = false;
    {
        QMutexLocker lock(&m_writeLock);
        m_pendingWrites.append(bytes);
        m_pendingBytes += bytes.size();
        if (!here && !m_flushQueued) {
            m_flushQueued = true;
            queueFlush = true;
        }
    }
    if (here)
        flushPendingWrites();
    else if (queueFlush)
        QMetaObject::invokeMethod(this, &QtSerialPort::flushPendingWrites, Qt::QueuedConnection);
    return true;
}

void QtSerialPort::flushPendingWrites() {
    QList<QByteArray> writes;
    {
        QMutexLocker lock(&m_writeLock);
        writes.swap(m_pendingWrites);
        m_pendingBytes = 0;
        m_flushQueued = false;
    }
    if (!m_port->isOpen())
        return;
    for (const QByteArray &bytes : writes)
        m_port->write(bytes);
}

qint64 QtSerialPort::bytesToWrite() const {
    QMutexLocker lock(&m_writeLock);
    return m_pendingBytes + (m_open.load() && m_port->isOpen() ? m_port->bytesToWrite() : 0);
}

void QtSerialPort::discardInput() {
    m_silence.stop();
    m_chunker.clear();
    if (!m_port->isOpen())
        return;
    m_port->readAll();
    m_port->clear(QSerialPort::Input);
}

bool QtSerialPort::waitForWritten(int msecs) {
    flushPendingWrites();
    const QDeadlineTimer deadline(msecs);
    while (m_port->isOpen() && m_port->bytesToWrite() > 0) {
        if (!m_port->waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            break;
    }
    if (!m_port->isOpen())
        return true;
    if (m_port->bytesToWrite() > 0)
        return false;
#ifdef Q_OS_UNIX
    // The driver's own queue too: closing the port (StopComm) discards what is still in it.
    for (;;) {
        int queued = 0;
        if (::ioctl(m_port->handle(), TIOCOUTQ, &queued) != 0 || queued <= 0)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
#endif
    return true;
}

void QtSerialPort::onReadyRead() {
    const QByteArray bytes = m_port->readAll();
    if (bytes.isEmpty())
        return;
    const QList<QByteArray> full = m_chunker.feed(bytes);
    if (m_chunker.hasPending())
        m_silence.start();
    else
        m_silence.stop();
    for (const QByteArray &chunk : full)
        deliver(chunk);
}

void QtSerialPort::onSilence() {
    const QByteArray chunk = m_chunker.flush();
    if (!chunk.isEmpty())
        deliver(chunk);
}

void QtSerialPort::deliver(const QByteArray &chunk) {
    emit receiveData(chunk);
}

void QtSerialPort::onErrorOccurred(QSerialPort::SerialPortError error) {
    // A removed device shows as a resource error (or a read error on some drivers); either way
    // the port is unusable: deliver what arrived, then count it as closed.
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError)
        return;
    if (!m_open.load())
        return;
    const QString reason = error == QSerialPort::ResourceError
                               ? QStringLiteral("the serial device went away")
                               : QStringLiteral("the serial device cannot be read");
    m_silence.stop();
    const QByteArray rest = m_chunker.flush();
    {
        QMutexLocker lock(&m_writeLock);
        m_pendingWrites.clear();
        m_pendingBytes = 0;
    }
    m_open.store(false);
    // Closing from inside the port's own signal is not safe; close on the next event loop turn.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_open.load() && m_port->isOpen())
                m_port->close();
        },
        Qt::QueuedConnection);
    if (!rest.isEmpty())
        deliver(rest);
    emit portLost(reason);
}

} // namespace protocol
