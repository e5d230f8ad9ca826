/*
 * Drives a Windows serial port with two threads on one overlapped handle. StartComm opens the
 * mapped device exclusively, sets up the line and starts the reader and writer. The reader posts
 * numbered chunks to the owner's thread, where onChunk drops those up to m_discardUpTo. The writer
 * drains a queue that WriteCommData fills under m_writeLock. closePort is the single teardown
 * path: it clears m_open first, then signals the stop event and joins both threads before the
 * handles are closed.
 */
#include "winserialport_win.h"

#include <QMetaObject>

#include <chrono>

#include <windows.h>

namespace protocol {

namespace {

// The header keeps handles as void*, so it needs no windows.h; this converts them back.
HANDLE handleOf(void *h) {
    return static_cast<HANDLE>(h);
}

QString systemText(DWORD error) {
    wchar_t *text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and returns its length in characters, 0
    // on failure, and the buffer must be released with LocalFree.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString s = n ? QString::fromWCharArray(text, int(n)).trimmed()
                  : QStringLiteral("system error %1").arg(error);
    if (text)
        ::LocalFree(text);
    return s;
}

// The driver's error of a failed opening in the terms the failure reasons use.
QSerialPort::SerialPortError openErrorOf(DWORD error) {
    // Anything not listed becomes OpenError, which ClassifySerialFailure reports as Busy.
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
        return QSerialPort::DeviceNotFoundError;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return QSerialPort::PermissionError;
    default:
        return QSerialPort::OpenError;
    }
}

} // namespace

WinSerialPort::WinSerialPort(QObject *parent) : SerialPort(parent) {
    m_map = ComPortMap::loadUser();
}

// waitForWritten gives the writer up to 500 ms to drain. After that, closePort(false) keeps the
// queue, but the stop event is already set, so any write that has to wait is cancelled.
WinSerialPort::~WinSerialPort() {
    // Unlike StopComm, going away lets what was written go out first (briefly): a program that
    // sends and exits relies on its last bytes reaching the switcher.
    if (m_open.load())
        waitForWritten(500);
    closePort(false);
}

void WinSerialPort::StopComm() {
    closePort(true);
}

void WinSerialPort::closePort(bool discard) {
    // Cleared first, so chunks and read failures already posted are ignored by onChunk and
    // onReadFailed, and WriteCommData refuses new bytes.
    m_open.store(false);
    // StartComm also calls this when nothing was ever opened; then there are no threads or handles
    // to release.
    if (!m_handle)
        return;
    {
        std::lock_guard lock(m_writeLock);
        m_stopping = true;
        // With discard true, the writer finds the queue empty and ends at once; with false, it
        // keeps taking queued blocks until the queue is empty.
        if (discard) {
            m_pendingWrites.clear();
            m_pendingBytes = 0;
        }
    }
    // Wakes a writer waiting for work; the event wakes both threads out of their overlapped waits.
    m_writeWake.notify_all();
    ::SetEvent(handleOf(m_stop));
    if (discard)
        ::PurgeComm(handleOf(m_handle),
                    PURGE_RXABORT | PURGE_TXABORT | PURGE_RXCLEAR | PURGE_TXCLEAR);
    // Both threads must have ended before CloseHandle, since they use m_handle and m_stop until
    // they return.
    if (m_reader.joinable())
        m_reader.join();
    if (m_writer.joinable())
        m_writer.join();
    ::CloseHandle(handleOf(m_handle));
    ::CloseHandle(handleOf(m_stop));
    m_handle = nullptr;
    m_stop = nullptr;
    // Cleared again after the joins, so bytesToWrite reads 0 afterwards; the notify releases a
    // waitForWritten that is still blocked.
    std::lock_guard lock(m_writeLock);
    m_pendingWrites.clear();
    m_pendingBytes = 0;
    m_writeDone.notify_all();
}

int WinSerialPort::StartComm() {
    if (m_open.load())
        return 0;
    // After a port is lost, m_open is false but threads or handles may remain; they are released
    // before a new open.
    closePort(true); // lost while open: its threads and handle go now
    const QString device = m_map.devicePath(m_commName);
    // The device path is recorded before any step can fail, so lastOpenError names what was tried
    // even for a failed open.
    m_lastError = SerialOpenError{SerialFailure::None, device, QString()};
    // "\\.\COMn" reaches every port, also COM10 and above.
    const std::wstring path = (QStringLiteral("\\\\.\\") + device).toStdWString();
    // Share mode 0 opens the port exclusively. OVERLAPPED lets the reader and writer have I/O
    // pending on the one handle at once, and lets it be cancelled.
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        SerialOpenFacts facts;
        facts.error = openErrorOf(error);
        // Only the not-found codes mean the device is absent. With accessible forced true,
        // ERROR_ACCESS_DENIED, for example, classifies as Busy.
        facts.exists = facts.error != QSerialPort::DeviceNotFoundError;
        // Windows names are not files with permissions: a refused port is held by another program.
        facts.accessible = true;
        m_lastError.kind = ClassifySerialFailure(facts);
        // openErrorOf never yields NoError, so this keeps a failed open from ever reporting None.
        if (m_lastError.kind == SerialFailure::None)
            m_lastError.kind = SerialFailure::Other;
        m_lastError.systemText = systemText(error);
        return -1;
    }
    // The last error is read before CloseHandle, which could replace it. The results are -2 when
    // the device rejects serial settings, -3 for the queue sizes and -4 for the stop event.
    auto fail = [&](int result, SerialFailure kind) {
        m_lastError.kind = kind;
        m_lastError.systemText = systemText(::GetLastError());
        ::CloseHandle(h);
        return result;
    };
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h, &dcb))
        return fail(-2, SerialFailure::NotSerial);
    dcb.BaudRate = m_baudRate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    // With FALSE, a line error does not halt reads and writes until the error is cleared.
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(h, &dcb))
        return fail(-2, SerialFailure::NotSerial);
    if (!::SetupComm(h, kQueueBytes, kQueueBytes))
        return fail(-3, SerialFailure::Other);
    COMMTIMEOUTS timeouts{};
    // With both total time-outs zero, ReadFile waits for the first byte without limit. It then
    // returns once more than 100 ms pass between bytes, or when the buffer is full.
    timeouts.ReadIntervalTimeout = kReadIntervalMs;
    if (!::SetCommTimeouts(h, &timeouts))
        return fail(-2, SerialFailure::NotSerial);
    // What the line brought while nobody listened answers nobody's question.
    ::PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    // Manual-reset event: once set it stays signalled, so both threads see it however late they
    // wait.
    const HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!stop)
        return fail(-4, SerialFailure::Other);
    m_handle = h;
    m_stop = stop;
    {
        std::lock_guard lock(m_writeLock);
        m_stopping = false;
        m_pendingWrites.clear();
        m_pendingBytes = 0;
    }
    // Chunk numbers run on across openings, so chunks of an earlier opening still queued for this
    // thread are dropped.
    m_discardUpTo = m_chunksRead.load();
    // Set before the threads start, so WriteCommData accepts bytes as soon as StartComm returns 1.
    m_open.store(true);
    m_reader = std::thread(&WinSerialPort::readLoop, this);
    m_writer = std::thread(&WinSerialPort::writeLoop, this);
    return 1;
}

void WinSerialPort::readLoop() {
    OVERLAPPED ov{};
    ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    char buffer[kChunkBytes];
    // Stop comes first: when both are signalled, WaitForMultipleObjects reports index 0, so
    // stopping wins over a completed read.
    const HANDLE waits[2] = {handleOf(m_stop), ov.hEvent};
    for (;;) {
        ::ResetEvent(ov.hEvent);
        DWORD n = 0;
        BOOL ok = ::ReadFile(handleOf(m_handle), buffer, sizeof buffer, nullptr, &ov);
        DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
        if (!ok && error == ERROR_IO_PENDING) {
            // On stop, the pending read is cancelled and its completion awaited, because `ov` and
            // `buffer` live on this stack.
            if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
                ::CancelIoEx(handleOf(m_handle), &ov);
                ::GetOverlappedResult(handleOf(m_handle), &ov, &n, TRUE);
                break;
            }
            ok = ::GetOverlappedResult(handleOf(m_handle), &ov, &n, TRUE);
            error = ok ? ERROR_SUCCESS : ::GetLastError();
        } else if (ok) {
            ::GetOverlappedResult(handleOf(m_handle), &ov, &n, FALSE);
        }
        // A read that completed while stopping is not posted, so nothing arrives after closePort.
        if (::WaitForSingleObject(handleOf(m_stop), 0) == WAIT_OBJECT_0)
            break;
        if (!ok) {
            if (error == ERROR_OPERATION_ABORTED)
                continue; // a purge of the input
            const QString reason = systemText(error);
            // Queued to the object's thread, where onReadFailed closes the port. Closing here
            // would join this very thread.
            QMetaObject::invokeMethod(
                this, [this, reason] { onReadFailed(reason); }, Qt::QueuedConnection);
            break;
        }
        // Unreachable for an interval time-out, which waits for a first byte; it guards an empty
        // completion.
        if (n == 0)
            continue; // a time-out without a byte
        const QByteArray bytes(buffer, qsizetype(n));
        // Numbered here so that discardInput on the owner's thread can cut off chunks already in
        // flight.
        const quint64 number = ++m_chunksRead;
        QMetaObject::invokeMethod(
            this, [this, bytes, number] { onChunk(bytes, number); }, Qt::QueuedConnection);
    }
    ::CloseHandle(ov.hEvent);
}

void WinSerialPort::writeLoop() {
    OVERLAPPED ov{};
    ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE waits[2] = {handleOf(m_stop), ov.hEvent};
    for (;;) {
        QByteArray bytes;
        {
            std::unique_lock lock(m_writeLock);
            // Exits the wait for new bytes or for stopping. The queue is checked before
            // m_stopping, so queued bytes that survived closePort are still written.
            m_writeWake.wait(lock, [this] { return m_stopping || !m_pendingWrites.isEmpty(); });
            if (m_pendingWrites.isEmpty())
                break; // stopping, nothing left
            bytes = m_pendingWrites.takeFirst();
        }
        ::ResetEvent(ov.hEvent);
        DWORD n = 0;
        BOOL ok =
            ::WriteFile(handleOf(m_handle), bytes.constData(), DWORD(bytes.size()), nullptr, &ov);
        if (!ok && ::GetLastError() == ERROR_IO_PENDING) {
            if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
                ::CancelIoEx(handleOf(m_handle), &ov);
                ::GetOverlappedResult(handleOf(m_handle), &ov, &n, TRUE);
                // The write was cancelled. Leaving without adjusting m_pendingBytes is harmless,
                // because closePort resets it after the join.
                break;
            }
            ok = ::GetOverlappedResult(handleOf(m_handle), &ov, &n, TRUE);
        }
        {
            std::lock_guard lock(m_writeLock);
            // Subtracted whether or not the write succeeded. The clamp covers closePort having
            // zeroed the count while this write was in flight.
            m_pendingBytes -= bytes.size();
            if (m_pendingBytes < 0)
                m_pendingBytes = 0;
        }
        m_writeDone.notify_all();
        // Emitted on the object's thread, as the SerialPort signals promise.
        QMetaObject::invokeMethod(this, &SerialPort::bytesWritten, Qt::QueuedConnection);
    }
    ::CloseHandle(ov.hEvent);
}

bool WinSerialPort::WriteCommData(const QByteArray &bytes) {
    if (bytes.isEmpty() || !m_open.load())
        return false;
    {
        std::lock_guard lock(m_writeLock);
        // m_open may still have read true while closePort runs; m_stopping, checked under the
        // lock, catches that window.
        if (m_stopping)
            return false;
        m_pendingWrites.append(bytes);
        m_pendingBytes += bytes.size();
    }
    m_writeWake.notify_one();
    return true;
}

qint64 WinSerialPort::bytesToWrite() const {
    std::lock_guard lock(m_writeLock);
    return m_pendingBytes;
}

bool WinSerialPort::waitForWritten(int msecs) {
    std::unique_lock lock(m_writeLock);
    return m_writeDone.wait_for(lock, std::chrono::milliseconds(msecs), [this] {
        // Stopping ends the wait early, but the result is true only when everything was written.
        return m_pendingBytes == 0 || m_stopping;
    }) && m_pendingBytes == 0;
}

void WinSerialPort::discardInput() {
    // Chunks already read and on their way to this thread are dropped too.
    m_discardUpTo = m_chunksRead.load();
    if (m_handle)
        ::PurgeComm(handleOf(m_handle), PURGE_RXCLEAR);
}

void WinSerialPort::onChunk(const QByteArray &bytes, quint64 number) {
    // Chunks of a port that was closed, or at or below the discard mark, never reach receiveData.
    if (!m_open.load() || number <= m_discardUpTo)
        return;
    emit receiveData(bytes);
}

void WinSerialPort::onReadFailed(const QString &reason) {
    if (!m_open.load())
        return;
    // Runs on the owner's thread: the reader has already left its loop, so the join inside
    // closePort returns promptly.
    closePort(true);
    emit portLost(QStringLiteral("the serial device cannot be read: ") + reason);
}

} // namespace protocol
