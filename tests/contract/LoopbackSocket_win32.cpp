/*
 * Implements the tests' loopback TCP socket on Winsock. Connect, Listen and Accept each return a
 * LoopbackSocket by value, and a failed attempt shows as a socket_ of -1, not as an error code.
 * Connecting, accepting, sending and receiving put their time limits on SelectOne and then make
 * the socket call itself. Winsock is started on the way to the first socket, so tests need no
 * setup of their own.
 */
#include "tests/contract/LoopbackSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace contract {
namespace {

SOCKET Of(std::intptr_t s) { return static_cast<SOCKET>(s); }

// Started once for the tests' sockets; never cleaned up.
void StartWinsock()
{
    // The static makes the start happen once, even when threads race to it. A failed start is not
    // reported here: socket() then fails and NewTcpSocket returns -1.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// > 0 ready, 0 not within limitMs. A failed connect shows in the exception
// set on Windows, never as writable.
int SelectOne(SOCKET s, bool forWriting, int limitMs)
{
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us. A limit
    // of 0 only polls.
    timeval limit{limitMs / 1000, (limitMs % 1000) * 1000};
    const int r = forWriting ? select(0, nullptr, &ready, &failed, &limit) : select(0, &ready, nullptr, nullptr, &limit);
    return r > 0 && forWriting && FD_ISSET(s, &failed) ? -1 : r;
}

std::intptr_t NewTcpSocket()
{
    StartWinsock();
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return s == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(s);
}

}  // namespace

LoopbackSocket LoopbackSocket::Connect(std::uint16_t port, int limitMs)
{
    LoopbackSocket s;
    s.socket_ = NewTcpSocket();
    if (!s.Valid())
        return s;
    const SOCKET raw = Of(s.socket_);
    u_long nonBlocking = 1;
    const sockaddr_in address = Loopback(port);
    // On a non-blocking socket connect normally reports WSAEWOULDBLOCK, and the wait for
    // writability then bounds it. The socket stays non-blocking afterwards, which is why SendAll
    // tolerates WSAEWOULDBLOCK.
    if (ioctlsocket(raw, FIONBIO, &nonBlocking) != 0 ||
        (::connect(raw, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
         (WSAGetLastError() != WSAEWOULDBLOCK || SelectOne(raw, true, limitMs) <= 0)))
        s.Close();
    return s;
}

LoopbackSocket LoopbackSocket::Listen(int backlog)
{
    LoopbackSocket s;
    s.socket_ = NewTcpSocket();
    if (!s.Valid())
        return s;
    const SOCKET raw = Of(s.socket_);
    // Port 0 lets the system choose a free port; getsockname reads the choice back for port_.
    sockaddr_in address = Loopback(0);
    int length = sizeof address;
    if (::bind(raw, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(raw, backlog) != 0 ||
        ::getsockname(raw, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        s.Close();
    else
        s.port_ = ntohs(address.sin_port);
    return s;
}

LoopbackSocket LoopbackSocket::Accept(int limitMs)
{
    LoopbackSocket s;
    if (Valid() && SelectOne(Of(socket_), false, limitMs) > 0) {
        const SOCKET raw = ::accept(Of(socket_), nullptr, nullptr);
        s.socket_ = raw == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(raw);
    }
    return s;
}

bool LoopbackSocket::SendAll(const std::string& bytes)
{
    std::size_t sent = 0;
    // The 5000 ms limit applies to each wait, not to the whole transfer. A send may take part of
    // the bytes, so the next one starts at sent.
    while (Valid() && sent < bytes.size()) {
        if (SelectOne(Of(socket_), true, 5000) <= 0)
            return false;
        const int n = ::send(Of(socket_), bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK)
            return false;
        sent += static_cast<std::size_t>(n > 0 ? n : 0);
    }
    return Valid();
}

std::optional<std::string> LoopbackSocket::ReceiveSome(int limitMs)
{
    if (!Valid())
        return std::nullopt;
    // An empty string means nothing to read yet, and the caller may try again; nullopt means the
    // connection has ended or failed.
    if (SelectOne(Of(socket_), false, limitMs) <= 0)
        return std::string();
    char chunk[4096];
    const int n = ::recv(Of(socket_), chunk, sizeof chunk, 0);
    if (n <= 0)
        return std::nullopt;
    return std::string(chunk, static_cast<std::size_t>(n));
}

void LoopbackSocket::Close()
{
    if (Valid())
        ::closesocket(Of(socket_));
    // Resetting the handle makes a second Close do nothing.
    socket_ = -1;
}

}  // namespace contract
