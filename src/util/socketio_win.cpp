/*
 * Implements the same socket calls on Winsock, where a SOCKET travels inside a SocketHandle and
 * errors come from WSAGetLastError. Winsock is started by the first OpenTcpListener call. The
 * listener and each accepted socket are made non-blocking by a separate call, and the accepted one
 * is separately kept from child processes. Results map onto the shared kWouldBlock, kBroken and
 * AcceptOutcome values as on POSIX.
 */
#include "socketio.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace util {

namespace {

// Winsock is started once for the process and stays up until it ends (Qt's own sockets start it
// too; the count of starts is the system's business).
bool winsockUp() {
    // A function-local static runs the lambda once, even with several threads, and keeps its
    // result; a failed start is never retried.
    static const bool up = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return up;
}

SOCKET native(SocketHandle socket) {
    return static_cast<SOCKET>(socket);
}

// WSAEINTR and WSAEINPROGRESS are treated like would-block: the call is simply made again later.
bool wouldBlock(int error) {
    return error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS;
}

bool makeNonBlocking(SOCKET s) {
    u_long on = 1;
    return ::ioctlsocket(s, FIONBIO, &on) == 0;
}

} // namespace

SocketHandle OpenTcpListener(quint32 ipv4, quint16 port, int backlog, quint16 *boundPort) {
    if (!winsockUp())
        return kNoSocket;
    // Not inheritable: a program started from here does not keep the port open.
    const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                  WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET)
        return kNoSocket;
    // Windows lets a second program take a port bound with SO_REUSEADDR: the port is ours alone.
    const BOOL one = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&one),
                 sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(ipv4);
    int length = sizeof address;
    // Non-blocking is set before bind and listen so accept on this listener never waits;
    // getsockname then reports the port chosen for port 0.
    if (!makeNonBlocking(s) ||
        ::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(s, backlog) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::closesocket(s);
        return kNoSocket;
    }
    if (boundPort)
        *boundPort = ntohs(address.sin_port);
    return static_cast<SocketHandle>(s);
}

SocketHandle AcceptConnection(SocketHandle listener, quint32 *peerIpv4, AcceptOutcome *outcome) {
    sockaddr_in address{};
    int length = sizeof address;
    const SOCKET s = ::accept(native(listener), reinterpret_cast<sockaddr *>(&address), &length);
    if (s == INVALID_SOCKET) {
        const int error = ::WSAGetLastError();
        // WSAECONNRESET here means the peer reset before the connection was taken, so another may
        // still be waiting.
        if (error == WSAEINTR || error == WSAECONNRESET || error == WSAECONNABORTED)
            *outcome = AcceptOutcome::TryAgain;
        else if (error == WSAEMFILE || error == WSAENOBUFS)
            *outcome = AcceptOutcome::OutOfResources;
        else
            *outcome = AcceptOutcome::Empty;
        return kNoSocket;
    }
    // Not inherited, and non-blocking whatever it took over from the listener.
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    // A socket that cannot be made non-blocking is closed and reported as TryAgain, so the caller
    // moves on to the next connection.
    if (!makeNonBlocking(s)) {
        ::closesocket(s);
        *outcome = AcceptOutcome::TryAgain;
        return kNoSocket;
    }
    *outcome = AcceptOutcome::Accepted;
    *peerIpv4 = ntohl(address.sin_addr.s_addr);
    return static_cast<SocketHandle>(s);
}

qint64 ReceiveBytes(SocketHandle socket, char *buffer, qint64 size) {
    const int n = ::recv(native(socket), buffer, static_cast<int>(size), 0);
    if (n >= 0)
        return n;
    return wouldBlock(::WSAGetLastError()) ? kWouldBlock : kBroken;
}

bool PeerHasClosed(SocketHandle socket) {
    char next = 0;
    // With no no-wait flag, the peek returns at once because the sockets made here are
    // non-blocking; 0 is an orderly close.
    const int peek = ::recv(native(socket), &next, 1, MSG_PEEK);
    return peek == 0 || (peek < 0 && !wouldBlock(::WSAGetLastError()));
}

qint64 SendBytes(SocketHandle socket, const char *bytes, qint64 size) {
    // Winsock raises no signal on a broken connection, so no flag is needed; the failure arrives
    // as an error and becomes kBroken.
    const int n = ::send(native(socket), bytes, static_cast<int>(size), 0);
    if (n >= 0)
        return n;
    return wouldBlock(::WSAGetLastError()) ? kWouldBlock : kBroken;
}

void ShutdownSending(SocketHandle socket) {
    ::shutdown(native(socket), SD_SEND);
}

void CloseSocket(SocketHandle socket) {
    ::closesocket(native(socket));
}

SocketHandle DuplicateSocket(SocketHandle socket) {
    WSAPROTOCOL_INFOW info{};
    // The socket is described for this same process, then a new handle is built from that
    // description, not inheritable like the others.
    if (::WSADuplicateSocketW(native(socket), ::GetCurrentProcessId(), &info) != 0)
        return kNoSocket;
    const SOCKET s = ::WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info,
                                  0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    return s == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(s);
}

} // namespace util
