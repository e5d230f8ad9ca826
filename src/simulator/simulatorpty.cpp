/*
 * Runs a SwitcherSimulator behind a pseudo-terminal. start opens the terminal raw at 9600 baud,
 * makes the master end non-blocking and watches it with a read notifier and a write notifier.
 * Bytes read from the master are handed to the simulator, and its replies are queued and written
 * back. The write notifier is enabled only while queued bytes remain, so a reply that was only
 * partly written is finished once the master becomes writable again. unplug closes everything, the
 * destructor calls it, and start may be called again afterwards.
 */
#include "simulatorpty.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace simulator {

SimulatorPty::SimulatorPty(const QString &model, QChar address, QObject *parent)
    : QObject(parent), m_sim(model, address) {}

SimulatorPty::~SimulatorPty() {
    unplug();
}

bool SimulatorPty::start() {
#ifdef Q_OS_UNIX
    // Calling start while already running keeps the existing terminal.
    if (m_master >= 0)
        return true;
    char name[256] = {};
    struct termios raw {};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        // Both descriptors go back to -1, so isRunning stays false and unplug has nothing to
        // close.
        m_master = m_slave = -1;
        return false;
    }
    // The port side must not echo what the simulator says back to it.
    ::tcsetattr(m_slave, TCSANOW, &raw);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_devicePath = QString::fromLocal8Bit(name);
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &SimulatorPty::onReadable);
    // It starts disabled because a writable master with nothing queued would otherwise fire on
    // every pass of the event loop.
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &SimulatorPty::onWritable);
    return true;
#else
    m_error = QStringLiteral("pseudo-terminals are not available on this system");
    return false;
#endif
}

void SimulatorPty::unplug() {
#ifdef Q_OS_UNIX
    // The notifiers are deleted before the descriptors they watch are closed, and queued replies
    // are dropped.
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    m_outQueue.clear();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
#endif
}

// Unlike simulator replies, injected bytes are not reported through bytesSent.
void SimulatorPty::inject(const QByteArray &bytes) {
    writeOut(bytes);
}

void SimulatorPty::onReadable() {
#ifdef Q_OS_UNIX
    char buffer[4096];
    // One read of at most 4096 bytes per notification; anything beyond that raises the notifier
    // again.
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n <= 0)
        return; // nothing now (the port side may be closed; our own slave end keeps it alive)
    const QByteArray bytes(buffer, n);
    emit bytesReceived(bytes);
    // The simulator keeps an unterminated command buffered and answers only the commands these
    // bytes complete.
    const QByteArray replies = m_sim.feed(bytes);
    if (!replies.isEmpty()) {
        writeOut(replies);
        emit bytesSent(replies);
    }
#endif
}

void SimulatorPty::writeOut(const QByteArray &bytes) {
#ifdef Q_OS_UNIX
    // After unplug, or before start, outgoing bytes are discarded.
    if (m_master < 0)
        return;
    m_outQueue += bytes;
    onWritable();
#else
    Q_UNUSED(bytes);
#endif
}

void SimulatorPty::onWritable() {
#ifdef Q_OS_UNIX
    while (!m_outQueue.isEmpty()) {
        const ssize_t n = ::write(m_master, m_outQueue.constData(), m_outQueue.size());
        // On a non-blocking master, a full buffer makes write fail, and whatever remains waits for
        // the write notifier.
        if (n <= 0)
            break;
        m_outQueue.remove(0, n);
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_outQueue.isEmpty());
#endif
}

} // namespace simulator
