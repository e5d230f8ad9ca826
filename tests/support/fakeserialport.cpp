#include "fakeserialport.h"

#include <QMutexLocker>
#include <stdexcept>

namespace testsupport {

void FakeSerialPort::StopComm() {
    calls << QStringLiteral("StopComm");
    open = false;
}

int FakeSerialPort::StartComm() {
    calls << QStringLiteral("StartComm");
    if (throwOnStart)
        throw std::runtime_error("driver failure");
    // An already open port returns 0 without calling the driver result again.
    if (open)
        return 0;
    // Only a result of 1 leaves the port open.
    open = startResult == 1;
    return startResult;
}

bool FakeSerialPort::WriteCommData(const QByteArray &bytes) {
    // Writes to a closed port and empty writes are refused and not recorded.
    if (!open || bytes.isEmpty())
        return false;
    {
        QMutexLocker lock(&m_lock);
        m_writes.append(bytes);
    }
    if (holdWrites)
        pendingBytes += bytes.size();
    if (onWrite)
        onWrite(bytes);
    return true;
}

QList<QByteArray> FakeSerialPort::writes() const {
    QMutexLocker lock(&m_lock);
    return m_writes;
}

void FakeSerialPort::clearWrites() {
    QMutexLocker lock(&m_lock);
    m_writes.clear();
}

QByteArray FakeSerialPort::written() const {
    QMutexLocker lock(&m_lock);
    QByteArray all;
    for (const QByteArray &w : m_writes)
        all += w;
    return all;
}

} // namespace testsupport
