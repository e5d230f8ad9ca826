#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <list>

#include "util/socketio.h"

class QSocketNotifier;

namespace protocol {

class Timer;
class TimerFactory;

/// One connection of the matrix control server: it owns its socket, its timer and where it
/// stands. It waits in the server's queue, is served (its one request read, answered once) and
/// lingers until the peer has taken the reply and closed.
class RelayConnection : public QObject {
    Q_OBJECT
public:
    enum class State { Waiting, Serving, Lingering, Closed };
    /// The one receive of a request takes at most this many bytes.
    static constexpr int kMaxRequest = 8192;

    /// Takes over the connected, non-blocking socket `fd`; `peer` is the address taken when it
    /// was accepted (a closed socket no longer knows it). It starts waiting, not yet watched:
    /// the owner calls setReading(true) (which first tries to read what has already arrived,
    /// so a connection that brought its request with it costs no notifier at all).
    RelayConnection(util::SocketHandle fd, const QHostAddress &peer, TimerFactory &timers,
                    QObject *parent);
    ~RelayConnection() override;

    State state() const { return m_state; }
    const QHostAddress &peer() const { return m_peer; }
    /// The request is known: its one receive was made, the peer closed, or it stayed silent.
    bool hasRequest() const { return m_hasRequest; }
    const QByteArray &request() const { return m_request; }
    /// The peer has closed its sending side (or the connection broke).
    bool peerClosed() const { return m_peerClosed; }

    /// Watches the socket for its request, or stops (the server holds back: what a client
    /// sends then stays in the system's buffers, and TCP slows the client down).
    void setReading(bool on);
    /// From waiting to served: a peer silent for `silenceMs` counts as an empty request.
    void startService(int silenceMs);
    /// Holds or resumes the silence limit of a served connection while the server holds back.
    void pauseService();
    void resumeService(int silenceMs);
    /// Keeps a served connection without an answer for at most `msecs` (its request waits for
    /// the switcher's answer or for the serial port to return); then parkExpired() is announced.
    /// sendReply() and abort() end the wait.
    void park(int msecs);
    bool isParked() const { return m_parked; }
    /// Sends the reply once, ends the sending side and closes when the peer has gone, or after
    /// `lingerMs` when it never does.
    void sendReply(const QByteArray &reply, int lingerMs);
    /// Closes the socket now.
    void abort();

    /// The server's bookkeeping: the list this connection is in (waiting or in service, null
    /// for neither) and its place there.
    std::list<RelayConnection *> *queue = nullptr;
    std::list<RelayConnection *>::iterator queuePos;

signals:
    /// The request is complete (received, the peer closed, or silent for too long).
    void requestReady(protocol::RelayConnection *connection);
    /// The socket is closed; the server forgets the connection.
    void closed(protocol::RelayConnection *connection);
    /// The time given to park() has passed without a reply.
    void parkExpired(protocol::RelayConnection *connection);

private:
    void onReadable();
    void onWritable();
    void onTimeout();
    bool takeRequest();
    void finishSending();
    void watchReads(bool on);
    Timer *timer();

    util::SocketHandle m_fd;
    QHostAddress m_peer;
    State m_state = State::Waiting;
    TimerFactory &m_timers;
    QSocketNotifier *m_read = nullptr; // made when first needed, like the two below
    QSocketNotifier *m_write = nullptr;
    Timer *m_timer = nullptr;
    QByteArray m_request;
    QByteArray m_unsent;
    bool m_hasRequest = false;
    bool m_peerClosed = false;
    bool m_reading = false;
    bool m_parked = false;
    int m_lingerMs = 0;
};

} // namespace protocol
