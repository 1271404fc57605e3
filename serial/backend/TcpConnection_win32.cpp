// The network port's socket over Winsock 2: non-blocking sockets, select
// for the connect and send waits, the wait for input and Wake on events
// (WakePipe_win32.cpp). Errors carry Winsock's own numbers.

// SIO_TCP_INFO is declared for Windows 10 1703 (NTDDI_WIN10_RS2) and later;
// where the system is older the call fails and Unsent counts nothing.
#define NTDDI_VERSION 0x0A000003

#include "serial/backend/TcpConnection.h"

#include "serial/backend/Cancellation.h"
#include "serial/backend/Deadline.h"
#include "serial/backend/SocketConnect.h"
#include "serial/backend/Socket_win32.h"
#include "serial/backend/StaggeredConnect.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>

// Newer than this toolchain's headers (ws2ipdef.h: Windows 10 1703 for the
// probe count, Vista for the retransmission limit); older systems refuse
// them and keep their defaults.
#ifndef TCP_KEEPCNT
#define TCP_KEEPCNT 16
#endif
#ifndef TCP_MAXRT
#define TCP_MAXRT 5
#endif

namespace serial::backend {

namespace {

using Clock = TcpConnection::Clock;

// A silent peer (a cable pulled, a server powered off) counts as gone after
// about 5 + 3 × 2 s without an answer to keep-alive probes (10 probes where
// Windows cannot be told the count), or, while sent bytes wait for their
// acknowledgement, after 11 s without one.
constexpr ULONG kKeepIdleMs = 5000;
constexpr ULONG kKeepIntervalMs = 2000;
constexpr DWORD kKeepProbes = 3;
constexpr DWORD kUnacknowledgedLimitSeconds = 11;

timeval TimeOf(int ms) { return {ms / 1000, (ms % 1000) * 1000}; }

// select on one socket for reading or writing: > 0 ready, 0 not within limitMs.
int SelectOne(SOCKET s, bool forWriting, int limitMs)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval limit = TimeOf(std::max(limitMs, 0));
    return forWriting ? select(0, nullptr, &set, nullptr, &limit) : select(0, &set, nullptr, nullptr, &limit);
}

int PendingError(SOCKET s)
{
    int result = 0;
    int length = sizeof result;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&result), &length) != 0)
        result = WSAGetLastError();
    return result;
}

void TuneSocket(SOCKET s)
{
    const DWORD on = 1;
    const auto option = [s](int level, int name, DWORD value) {
        setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value);
    };
    option(IPPROTO_TCP, TCP_NODELAY, on);  // probes send a few bytes and wait
    tcp_keepalive keepAlive{1, kKeepIdleMs, kKeepIntervalMs};
    DWORD returned = 0;
    WSAIoctl(s, SIO_KEEPALIVE_VALS, &keepAlive, sizeof keepAlive, nullptr, 0, &returned, nullptr, nullptr);
    option(IPPROTO_TCP, TCP_KEEPCNT, kKeepProbes);
    option(IPPROTO_TCP, TCP_MAXRT, kUnacknowledgedLimitSeconds);
}

// A socket for `address` connecting without waiting; INVALID_SOCKET with
// *error when it failed at once, *connected when it is connected already.
SOCKET StartAttempt(const SocketAddress& address, bool* connected, int* error)
{
    *connected = false;
    SOCKET s = WSASocketW(address.Family(), SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        *error = WSAGetLastError();
        return s;
    }
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) == 0 && connect(s, address.Get(), address.length) == 0) {
        *connected = true;
        return s;
    }
    const int result = WSAGetLastError();
    if (result == WSAEWOULDBLOCK)
        return s;
    *error = result;
    closesocket(s);
    return INVALID_SOCKET;
}

// The connects in progress, for ConnectFirstToAnswer. Windows reports a
// failed connect in select's exception set.
class SelectAttempts {
public:
    using Socket = SOCKET;
    static constexpr Socket kNone = INVALID_SOCKET;
    const int timedOut = WSAETIMEDOUT;
    const int cancelled = WSA_OPERATION_ABORTED;
    const int unreachable = WSAEHOSTUNREACH;

    Socket Start(const SocketAddress& address, bool* connected, int* error)
    {
        return StartAttempt(address, connected, error);
    }
    void Add(Socket s) { attempts_.push_back(s); }
    bool Empty() const { return attempts_.empty(); }
    bool Room() const { return attempts_.size() < FD_SETSIZE; }

    template <class Ended>
    bool Wait(int limitMs, Ended ended, int* error)
    {
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        for (const SOCKET s : attempts_) {
            FD_SET(s, &writable);
            FD_SET(s, &failed);
        }
        timeval limit = TimeOf(limitMs);
        if (select(0, nullptr, &writable, &failed, &limit) == SOCKET_ERROR) {
            *error = WSAGetLastError();
            return false;
        }
        for (auto it = attempts_.begin(); it != attempts_.end();) {
            const bool didFail = FD_ISSET(*it, &failed);
            if (!didFail && !FD_ISSET(*it, &writable)) {
                ++it;
                continue;
            }
            const SOCKET s = *it;
            const int result = PendingError(s);
            it = attempts_.erase(it);
            // A connect in the exception set failed, whatever it says.
            ended(s, didFail && result == 0 ? -1 : result);
        }
        return true;
    }
    void Close(Socket s) { closesocket(s); }
    void CloseAll()
    {
        for (const SOCKET s : attempts_)
            closesocket(s);
        attempts_.clear();
    }
    void Tune(Socket s) { TuneSocket(s); }

private:
    std::vector<SOCKET> attempts_;  // never more than FD_SETSIZE
};

// The connection went away: Gone with what Winsock said, whatever kind of
// error that number is elsewhere (a keep-alive that failed says timed out).
Error GoneWith(int code) { return {ErrorKind::Gone, code}; }

}  // namespace

int StartSockets() { return WinsockStarted(); }

int ConnectToFirst(const std::vector<SocketAddress>& addresses, Clock::time_point deadline, int* failure)
{
    SelectAttempts attempts;
    const SOCKET s = ConnectFirstToAnswer(attempts, addresses, deadline, failure);
    return s == INVALID_SOCKET ? -1 : DescriptorOf(s);
}

Error TcpConnection::Receive(std::uint8_t* buffer, std::size_t capacity, std::size_t* count)
{
    *count = 0;
    if (gone_)
        return goneError_;
    if (fd_ < 0)
        return SystemError(WSAENOTSOCK);
    const int n = recv(SocketOf(fd_), reinterpret_cast<char*>(buffer),
                       static_cast<int>(std::min<std::size_t>(capacity, INT_MAX)), 0);
    if (n > 0) {
        *count = static_cast<std::size_t>(n);
        return {};
    }
    // Winsock's own number for a server that closed its end.
    if (n == 0)
        return capacity == 0 ? Error{} : MarkGone(GoneWith(WSAEDISCON));
    const int failure = WSAGetLastError();
    return failure == WSAEWOULDBLOCK ? Error{} : MarkGone(GoneWith(failure));
}

Error TcpConnection::SendUntil(const std::uint8_t* data, std::size_t size, Clock::time_point deadline,
                             std::size_t* sent)
{
    *sent = 0;
    if (gone_)
        return goneError_;
    if (fd_ < 0)
        return SystemError(WSAENOTSOCK);
    while (*sent < size) {
        const int n = send(SocketOf(fd_), reinterpret_cast<const char*>(data + *sent),
                           static_cast<int>(std::min<std::size_t>(size - *sent, INT_MAX)), 0);
        if (n > 0) {
            *sent += static_cast<std::size_t>(n);
            continue;
        }
        const int failure = WSAGetLastError();
        if (failure != WSAEWOULDBLOCK)
            return MarkGone(GoneWith(failure));
        if (Clock::now() >= deadline)
            return SystemError(WSAETIMEDOUT);
        SelectOne(SocketOf(fd_), true, std::min(RemainingMs(deadline), 50));
    }
    return {};
}

bool TcpConnection::WaitInput(int limitMs) const { return fd_ >= 0 && SelectOne(SocketOf(fd_), false, limitMs) > 0; }

// Windows counts the bytes sent and not yet acknowledged (SIO_TCP_INFO,
// Windows 10 1703 on), not those the socket took and has yet to send.
// Where it cannot tell (older Windows, Wine), nothing is counted: a write
// then ends once the socket took its bytes.
Error TcpConnection::Unsent(int* count) const
{
    *count = 0;
    if (fd_ < 0)
        return SystemError(WSAENOTSOCK);
    DWORD version = 0;
    TCP_INFO_v0 info{};
    DWORD returned = 0;
    if (WSAIoctl(SocketOf(fd_), SIO_TCP_INFO, &version, sizeof version, &info, sizeof info, &returned, nullptr,
                 nullptr) == 0)
        *count = static_cast<int>(std::min<ULONG>(info.BytesInFlight, INT_MAX));
    return {};
}

Error TcpConnection::Unread(int* count) const
{
    *count = 0;
    if (fd_ < 0)
        return SystemError(WSAENOTSOCK);
    u_long waiting = 0;
    if (ioctlsocket(SocketOf(fd_), FIONREAD, &waiting) != 0)
        return SystemError(WSAGetLastError());
    *count = static_cast<int>(std::min<u_long>(waiting, INT_MAX));
    return {};
}

std::string TcpConnection::PeerKey() const
{
    sockaddr_storage peer{};
    int length = sizeof peer;
    if (fd_ < 0 || getpeername(SocketOf(fd_), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return {};
    if (peer.ss_family == AF_INET6) {
        const auto& six = reinterpret_cast<const sockaddr_in6&>(peer);
        if (IN6_IS_ADDR_V4MAPPED(&six.sin6_addr)) {
            sockaddr_in four{};
            four.sin_family = AF_INET;
            four.sin_port = six.sin6_port;
            std::memcpy(&four.sin_addr, &six.sin6_addr.s6_addr[12], sizeof four.sin_addr);
            std::memcpy(&peer, &four, sizeof four);
            length = sizeof four;
        }
    }
    // "127.0.0.1:4001" and "[::1]:4001", as Windows writes an address.
    char text[INET6_ADDRSTRLEN + 16];
    DWORD size = sizeof text;
    if (WSAAddressToStringA(reinterpret_cast<sockaddr*>(&peer), static_cast<DWORD>(length), nullptr, text, &size) !=
        0)
        return {};
    return text;
}

void TcpConnection::Close()
{
    if (fd_ < 0)
        return;
    closesocket(SocketOf(fd_));
    fd_ = -1;
}

}  // namespace serial::backend
