/*
 * Implements the socket calls on POSIX with plain descriptors. The listener and every accepted
 * descriptor are created non-blocking and close-on-exec in the same call, so no call waits and no
 * started program keeps them. System errors are mapped onto the shared kWouldBlock, kBroken and
 * AcceptOutcome values.
 */
#include "socketio.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace util {

// EINTR counts as would-block too, so an interrupted call is simply made again later rather than
// ending the connection.
static bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

SocketHandle OpenTcpListener(quint32 ipv4, quint16 port, int backlog, quint16 *boundPort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return kNoSocket;
    // SO_REUSEADDR lets the port be bound again while old connections on it still linger.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(ipv4);
    // getsockname writes into address again; with port 0 that is where the port the system chose
    // is read.
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        return kNoSocket;
    }
    if (boundPort)
        *boundPort = ntohs(address.sin_port);
    return fd;
}

SocketHandle AcceptConnection(SocketHandle listener, quint32 *peerIpv4, AcceptOutcome *outcome) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int fd = ::accept4(static_cast<int>(listener), reinterpret_cast<sockaddr *>(&address),
                             &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        // ECONNABORTED and EPROTO mean the waiting peer vanished, so the next connection may be
        // taken; EAGAIN and every other error land in Empty.
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
            *outcome = AcceptOutcome::TryAgain;
        else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            *outcome = AcceptOutcome::OutOfResources;
        else
            *outcome = AcceptOutcome::Empty;
        return kNoSocket;
    }
    *outcome = AcceptOutcome::Accepted;
    *peerIpv4 = ntohl(address.sin_addr.s_addr);
    return fd;
}

qint64 ReceiveBytes(SocketHandle socket, char *buffer, qint64 size) {
    const ssize_t n = ::recv(static_cast<int>(socket), buffer, static_cast<size_t>(size), 0);
    if (n >= 0)
        return n;
    return wouldBlock(errno) ? kWouldBlock : kBroken;
}

bool PeerHasClosed(SocketHandle socket) {
    char next = 0;
    // MSG_PEEK leaves any byte for the next ReceiveBytes; 0 is an orderly close, and an error
    // other than would-block counts as closed.
    const ssize_t peek = ::recv(static_cast<int>(socket), &next, 1, MSG_PEEK | MSG_DONTWAIT);
    return peek == 0 || (peek < 0 && !wouldBlock(errno));
}

qint64 SendBytes(SocketHandle socket, const char *bytes, qint64 size) {
    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE; it fails instead and
    // becomes kBroken.
    const ssize_t n =
        ::send(static_cast<int>(socket), bytes, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (n >= 0)
        return n;
    return wouldBlock(errno) ? kWouldBlock : kBroken;
}

void ShutdownSending(SocketHandle socket) {
    ::shutdown(static_cast<int>(socket), SHUT_WR);
}

void CloseSocket(SocketHandle socket) {
    ::close(static_cast<int>(socket));
}

SocketHandle DuplicateSocket(SocketHandle socket) {
    const int fd = ::fcntl(static_cast<int>(socket), F_DUPFD_CLOEXEC, 0);
    return fd < 0 ? kNoSocket : fd;
}

} // namespace util
