#pragma once

#include <QtGlobal>

namespace util {

/// The few socket calls the servers make themselves, below Qt's network classes: a listening
/// TCP socket, taking connections off it, one non-blocking receive or send, ending the sending
/// side and closing. One side for POSIX systems (socketio_posix.cpp), one for Windows' Winsock
/// (socketio_win.cpp); the servers above are the same on both.
using SocketHandle = qintptr;
inline constexpr SocketHandle kNoSocket = -1;

/// What a receive or send returns besides a byte count: nothing to take (or no room) now, or
/// the connection is broken.
inline constexpr qint64 kWouldBlock = -1;
inline constexpr qint64 kBroken = -2;

/// A non-blocking listening TCP socket on the IPv4 address `ipv4` (host order; 0 for every
/// address) and `port` (0 for any free one), not inherited by child processes. The port it
/// got goes to `boundPort`. kNoSocket when the address cannot be had.
SocketHandle OpenTcpListener(quint32 ipv4, quint16 port, int backlog, quint16 *boundPort);

enum class AcceptOutcome {
    Accepted,
    Empty,          ///< no connection waiting (or the listener failed for good)
    TryAgain,       ///< a connection went away before it was taken: take the next
    OutOfResources, ///< out of descriptors or buffers: the rest must wait
};

/// Takes one waiting connection off `listener`: the new socket (non-blocking, not inherited)
/// and its peer's IPv4 address (host order), or kNoSocket with the reason.
SocketHandle AcceptConnection(SocketHandle listener, quint32 *peerIpv4, AcceptOutcome *outcome);

/// At most `size` bytes: the count, 0 when the peer has closed its side, kWouldBlock or kBroken.
qint64 ReceiveBytes(SocketHandle socket, char *buffer, qint64 size);
/// Whether the peer has closed its side (or the connection broke), looking without taking.
bool PeerHasClosed(SocketHandle socket);
/// Sends what the system takes now: the count, kWouldBlock or kBroken (never a signal).
qint64 SendBytes(SocketHandle socket, const char *bytes, qint64 size);
/// Ends the sending side: the peer reads the end after what was sent.
void ShutdownSending(SocketHandle socket);
void CloseSocket(SocketHandle socket);
/// A second handle of the same socket (kNoSocket when the system has none to give).
SocketHandle DuplicateSocket(SocketHandle socket);

} // namespace util
