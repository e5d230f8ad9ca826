#include "relayconnection.h"

#include "timer.h"

#include <QSocketNotifier>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace protocol {

static bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

RelayConnection::RelayConnection(int fd, const QHostAddress &peer, TimerFactory &timers,
                                 QObject *parent)
    : QObject(parent), m_fd(fd), m_peer(peer),
      m_read(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
      m_timer(timers.createTimer(this)) {
    m_read->setEnabled(false);
    connect(m_read, &QSocketNotifier::activated, this, &RelayConnection::onReadable);
    connect(m_timer, &Timer::timeout, this, &RelayConnection::onTimeout);
    setReading(true);
}

RelayConnection::~RelayConnection() {
    // The notifiers go quiet before their socket is closed: a notifier left on a closed socket
    // (whose number the system soon hands to the next connection) would watch the wrong one.
    m_read->setEnabled(false);
    if (m_write)
        m_write->setEnabled(false);
    if (m_fd >= 0)
        ::close(m_fd);
}

void RelayConnection::setReading(bool on) {
    m_reading = on;
    m_read->setEnabled(on && m_state != State::Closed);
}

void RelayConnection::startService(int silenceMs) {
    m_state = State::Serving;
    if (!m_hasRequest)
        m_timer->start(silenceMs);
}

void RelayConnection::pauseService() {
    m_timer->stop();
    setReading(false);
}

void RelayConnection::resumeService(int silenceMs) {
    if (m_hasRequest)
        return;
    setReading(true);
    m_timer->start(silenceMs);
}

void RelayConnection::onReadable() {
    if (m_state == State::Closed)
        return;
    if (m_state == State::Lingering) {
        // What is left of an over-long request, then the peer's close.
        char buffer[4096];
        for (int round = 0; round < 4; ++round) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0)
                continue;
            if (n < 0 && wouldBlock(errno))
                return;
            abort();
            return;
        }
        return;
    }
    if (m_hasRequest) {
        setReading(false);
        return;
    }
    takeRequest();
}

void RelayConnection::takeRequest() {
    char buffer[kMaxRequest];
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n < 0 && wouldBlock(errno))
        return;
    if (n > 0) {
        m_request = QByteArray(buffer, n);
        // Whether the peer has closed its side after the request: a look that takes nothing.
        char next = 0;
        const ssize_t peek = ::recv(m_fd, &next, 1, MSG_PEEK | MSG_DONTWAIT);
        m_peerClosed = peek == 0 || (peek < 0 && !wouldBlock(errno));
    } else {
        m_peerClosed = true; // closed without a byte, or broken: an empty request
    }
    m_hasRequest = true;
    setReading(false);
    m_timer->stop();
    emit requestReady(this);
}

void RelayConnection::onTimeout() {
    if (m_state == State::Lingering) {
        abort(); // the peer never took the reply
        return;
    }
    if (m_state == State::Serving && !m_hasRequest) {
        m_hasRequest = true; // silent for too long: an empty request
        setReading(false);
        emit requestReady(this);
    }
}

void RelayConnection::sendReply(const QByteArray &reply, int lingerMs) {
    if (m_state == State::Closed)
        return;
    m_state = State::Lingering;
    m_timer->stop();
    setReading(false);
    qsizetype sent = 0;
    if (!reply.isEmpty()) {
        const ssize_t n = ::send(m_fd, reply.constData(), reply.size(), MSG_NOSIGNAL);
        if (n < 0 && !wouldBlock(errno)) {
            abort(); // the peer is gone; nobody takes the reply
            return;
        }
        sent = n < 0 ? 0 : n;
    }
    m_timer->start(lingerMs);
    if (sent < reply.size()) {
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
    const ssize_t n = ::send(m_fd, m_unsent.constData(), m_unsent.size(), MSG_NOSIGNAL);
    if (n < 0) {
        if (!wouldBlock(errno))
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
    ::shutdown(m_fd, SHUT_WR);
    if (m_peerClosed) {
        abort(); // nothing more comes from the peer: closing now is orderly
        return;
    }
    // The peer closes once it has the reply; reading until then keeps the close orderly (a
    // socket closed with unread bytes would be reset, and the reset could overtake the reply).
    setReading(true);
}

void RelayConnection::abort() {
    if (m_state == State::Closed)
        return;
    m_state = State::Closed;
    m_timer->stop();
    m_read->setEnabled(false);
    if (m_write)
        m_write->setEnabled(false);
    ::close(m_fd);
    m_fd = -1;
    emit closed(this);
}

} // namespace protocol
