#include "relayconnection.h"

#include "timer.h"

#include <QSocketNotifier>

namespace protocol {

using util::kWouldBlock;

RelayConnection::RelayConnection(util::SocketHandle fd, const QHostAddress &peer,
                                 TimerFactory &timers, QObject *parent)
    : QObject(parent), m_fd(fd), m_peer(peer), m_timers(timers) {}

RelayConnection::~RelayConnection() {
    // The notifiers go quiet before their socket is closed: a notifier left on a closed socket
    // (whose number the system soon hands to the next connection) would watch the wrong one.
    if (m_read)
        m_read->setEnabled(false);
    if (m_write)
        m_write->setEnabled(false);
    if (m_fd != util::kNoSocket)
        util::CloseSocket(m_fd);
}

Timer *RelayConnection::timer() {
    if (!m_timer) {
        m_timer = m_timers.createTimer(this);
        connect(m_timer, &Timer::timeout, this, &RelayConnection::onTimeout);
    }
    return m_timer;
}

void RelayConnection::watchReads(bool on) {
    if (!on) {
        if (m_read)
            m_read->setEnabled(false);
        return;
    }
    if (m_state == State::Closed)
        return;
    if (!m_read) {
        m_read = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_read, &QSocketNotifier::activated, this, &RelayConnection::onReadable);
    }
    m_read->setEnabled(true);
}

void RelayConnection::setReading(bool on) {
    m_reading = on;
    if (on && !m_hasRequest && m_state != State::Lingering && m_state != State::Closed) {
        // What has already arrived is taken at once.
        if (takeRequest())
            return;
    }
    watchReads(on);
}

void RelayConnection::startService(int silenceMs) {
    m_state = State::Serving;
    if (m_hasRequest)
        return;
    timer()->start(silenceMs);
    setReading(true); // may find the request at once
}

void RelayConnection::pauseService() {
    if (m_timer)
        m_timer->stop();
    setReading(false);
}

void RelayConnection::resumeService(int silenceMs) {
    if (m_hasRequest)
        return;
    timer()->start(silenceMs);
    setReading(true);
}

void RelayConnection::onReadable() {
    if (m_state == State::Closed)
        return;
    if (m_state == State::Lingering) {
        // What is left of an over-long request, then the peer's close.
        char buffer[4096];
        for (int round = 0; round < 4; ++round) {
            const qint64 n = util::ReceiveBytes(m_fd, buffer, sizeof buffer);
            if (n > 0)
                continue;
            if (n == kWouldBlock)
                return;
            abort();
            return;
        }
        return;
    }
    if (m_hasRequest) {
        watchReads(false);
        return;
    }
    takeRequest();
}

bool RelayConnection::takeRequest() {
    char buffer[kMaxRequest];
    const qint64 n = util::ReceiveBytes(m_fd, buffer, sizeof buffer);
    if (n == kWouldBlock)
        return false;
    if (n > 0) {
        m_request = QByteArray(buffer, n);
        // Whether the peer has closed its side after the request: a look that takes nothing.
        m_peerClosed = util::PeerHasClosed(m_fd);
    } else {
        m_peerClosed = true; // closed without a byte, or broken: an empty request
    }
    m_hasRequest = true;
    watchReads(false);
    if (m_timer)
        m_timer->stop();
    emit requestReady(this);
    return true;
}

void RelayConnection::park(int msecs) {
    if (m_state == State::Closed || m_state == State::Lingering)
        return;
    m_parked = true;
    watchReads(false);
    timer()->start(msecs);
}

void RelayConnection::onTimeout() {
    if (m_parked) {
        m_parked = false;
        emit parkExpired(this);
        return;
    }
    if (m_state == State::Lingering) {
        abort(); // the peer never took the reply
        return;
    }
    if (m_state == State::Serving && !m_hasRequest) {
        m_hasRequest = true; // silent for too long: an empty request
        watchReads(false);
        emit requestReady(this);
    }
}

void RelayConnection::sendReply(const QByteArray &reply, int lingerMs) {
    if (m_state == State::Closed)
        return;
    m_parked = false;
    if (m_timer)
        m_timer->stop();
    m_state = State::Lingering;
    watchReads(false);
    qsizetype sent = 0;
    if (!reply.isEmpty()) {
        const qint64 n = util::SendBytes(m_fd, reply.constData(), reply.size());
        if (n == util::kBroken) {
            abort(); // the peer is gone; nobody takes the reply
            return;
        }
        sent = n < 0 ? 0 : n;
    }
    m_lingerMs = lingerMs;
    if (sent < reply.size()) {
        timer()->start(lingerMs);
        m_unsent = reply.mid(sent);
        m_write = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
        connect(m_write, &QSocketNotifier::activated, this, &RelayConnection::onWritable);
        return;
    }
    finishSending();
}

void RelayConnection::onWritable() {
    if (m_state != State::Lingering || m_unsent.isEmpty())
        return;
    const qint64 n = util::SendBytes(m_fd, m_unsent.constData(), m_unsent.size());
    if (n < 0) {
        if (n == util::kBroken)
            abort();
        return;
    }
    m_unsent.remove(0, n);
    if (m_unsent.isEmpty()) {
        m_write->setEnabled(false);
        finishSending();
    }
}

void RelayConnection::finishSending() {
    util::ShutdownSending(m_fd);
    if (m_peerClosed) {
        abort(); // nothing more comes from the peer: closing now is orderly
        return;
    }
    // The peer closes once it has the reply; reading until then keeps the close orderly (a
    // socket closed with unread bytes would be reset, and the reset could overtake the reply).
    timer()->start(m_lingerMs);
    watchReads(true);
}

void RelayConnection::abort() {
    if (m_state == State::Closed)
        return;
    m_state = State::Closed;
    m_parked = false;
    if (m_timer)
        m_timer->stop();
    if (m_read)
        m_read->setEnabled(false);
    if (m_write)
        m_write->setEnabled(false);
    util::CloseSocket(m_fd);
    m_fd = util::kNoSocket;
    emit closed(this);
}

} // namespace protocol
