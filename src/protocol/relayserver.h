#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include "peerallowlist.h"
#include "util/socketio.h"
#include <list>

class QSocketNotifier;

namespace protocol {

class Dispatcher;
class MatrixModel;
class RelayConnection;
class Timer;
class TimerFactory;

/// The reply of the matrix control server to a request text, from the model's state: "*!" gives
/// the status as the switcher would (RelayStatusReply); "*?!" the device address text, ':' and
/// the model text; anything else the last reply.
QString RelayReply(const QString &requestText, const MatrixModel &model);

/// The routing in the form of the switcher's status reply: the device address text, ':', then
/// the video plane's input of each output followed by the audio plane's, two digits each, or
/// 't' and three digits each when a side has 100 ports or more.
QString RelayStatusReply(const MatrixModel &model);

/// The matrix control server: relays requests of other copies to the switcher and answers each
/// with one text. Every connection is served on the owning thread (the model's): one receive of
/// at most kMaxRequest bytes, all of them forwarded to the serial port, the reply built from the
/// state of that moment, then the connection is closed.
///
/// The listener takes every connection off the system's queue as soon as it arrives; at most
/// kMaxInService of them are served at once (waited on for their request), the others wait in
/// the server's own queue, which holds at most kMaxWaiting (the rest stay in the system's queue
/// until it shrinks). When the process runs out of descriptors the listener pauses and tries
/// again every kAcceptRetryMs, whoever frees them. A connection silent for the silence timeout
/// counts as an empty request; one whose peer closed while it waited is served at once with what it
/// sent. While more than kSerialBound bytes wait for the serial line the server takes no new
/// request.
///
/// Nothing is answered as if it had been sent: while the serial port is lost (or not open) a
/// request is held for at most kHoldMs for the port to return, then the connection is closed
/// without a reply. A status query is answered with the switcher's own answer to it (both
/// planes, as the switcher sent them), or, when none comes within kStatusWaitMs, with the
/// routing as the program knows it.
class RelayServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRequest = 8192;
    static constexpr int kMaxInService = 10;
    /// Connections taken off the system's queue that wait for a place in service, at most.
    static constexpr int kMaxWaiting = 1024;
    /// How long the listener pauses after the system had no descriptor for a connection.
    static constexpr int kAcceptRetryMs = 250;
    /// Asked of the system when listening; it lowers it to its own maximum (somaxconn).
    static constexpr int kBacklog = 65535;
    static constexpr int kSilenceMs = 5000;
    /// How long a served connection may take to pass its reply on before it is dropped.
    static constexpr int kLingerMs = 5000;
    /// Bytes waiting for the serial line beyond which no new request is taken (about 8.5 s of
    /// line time at 19200 bit/s); taking requests again below half of it.
    static constexpr qint64 kSerialBound = 16 * 1024;
    /// How long a request waits for a lost serial port to return.
    static constexpr int kHoldMs = 5000;
    /// How long a status query waits for the switcher's answer (a 32 x 32 switcher answers in
    /// about 0.25 s at 9600 bit/s, a 128 x 128 one in about 0.9 s).
    static constexpr int kStatusWaitMs = 800;

    /// `timers` drives the silence and linger limits and the listener's retries; null: Qt timers.
    RelayServer(MatrixModel &model, Dispatcher &dispatcher, QObject *parent = nullptr,
                TimerFactory *timers = nullptr);
    ~RelayServer() override;

    /// Starts (true) or stops (false) listening; the current state again does nothing. Returns
    /// whether it listens now (a port held by another program leaves it off, silently).
    bool UpdateServerState(bool active);
    bool isListening() const { return m_listenFd != util::kNoSocket; }

    /// Local address to listen on (any IPv4 address by default) and port (64710 by default; 0
    /// picks a free one); used by the next start.
    void setListenAddress(const QHostAddress &address) { m_address = address; }
    void setPort(quint16 port) { m_port = port; }
    /// The port listened on, 0 when not listening.
    quint16 serverPort() const { return isListening() ? m_boundPort : 0; }
    /// How long a connection may stay silent before it counts as an empty request.
    void setSilenceTimeout(int msecs) { m_silenceMs = msecs; }
    /// Peers accepted from now on; an empty list accepts everyone.
    void setAllowList(const PeerAllowList &list) { m_allow = list; }

    /// Connections being served now (waited on for their request).
    int inService() const { return m_inService; }
    /// Connections waiting for a place in service.
    int waiting() const { return static_cast<int>(m_waiting.size()); }
    /// Every open connection: waiting, in service, or passing its reply on.
    int openConnections() const { return m_open; }
    /// True while the listener takes no connection: out of descriptors or the queue is full.
    bool isAcceptPaused() const;
    /// True while the serial line is too far behind for new requests.
    bool isHoldingBack() const { return m_holding; }
    /// Requests held until the serial port returns.
    int heldForPort() const { return static_cast<int>(m_heldForPort.size()); }
    /// Status queries waiting for the switcher's answer.
    int awaitingStatus() const { return static_cast<int>(m_awaitingStatus.size()); }

signals:
    /// One request was served: the peer, the bytes received (forwarded when not empty) and the
    /// reply sent.
    void requestHandled(const QHostAddress &peer, const QByteArray &request,
                        const QByteArray &reply);
    /// The server starts (true) or stops (false) holding back new requests because `pending`
    /// bytes wait for the serial line.
    void holdingBackChanged(bool holding, qint64 pending);
    /// The listener opened (true, serverPort() set) or closed (false) through
    /// UpdateServerState().
    void listeningChanged(bool listening);

private:
    void onAcceptable();
    void onRequestReady(RelayConnection *connection);
    void onClosed(RelayConnection *connection);
    void serve(RelayConnection *connection);
    void forward(RelayConnection *connection);
    void answer(RelayConnection *connection, const QByteArray &reply);
    void onParkExpired(RelayConnection *connection);
    void onPortBack();
    void onStatusReply(const QString &text);
    bool portUp() const;
    void serveMore();
    void dequeue(RelayConnection *connection);
    void updateHoldBack();
    void closeListener();
    void updateListener();

    MatrixModel &m_model;
    Dispatcher &m_dispatcher;
    TimerFactory &m_timers;
    QHostAddress m_address{QHostAddress::AnyIPv4};
    quint16 m_port;
    quint16 m_boundPort = 0;
    util::SocketHandle m_listenFd = util::kNoSocket;
    QSocketNotifier *m_listener = nullptr;
    Timer *m_acceptRetry = nullptr; // armed while out of descriptors
    int m_silenceMs = kSilenceMs;
    PeerAllowList m_allow;
    std::list<RelayConnection *> m_waiting;
    std::list<RelayConnection *> m_serving;
    std::list<RelayConnection *> m_heldForPort;
    std::list<RelayConnection *> m_awaitingStatus;
    int m_inService = 0;
    int m_open = 0;
    bool m_holding = false;
    bool m_inServeMore = false;
};

} // namespace protocol
