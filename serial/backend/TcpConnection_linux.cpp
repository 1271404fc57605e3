#include "serial/backend/TcpConnection.h"

#include "serial/backend/Cancellation.h"
#include "serial/backend/Deadline.h"
#include "serial/backend/NameLookup.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace serial::backend {

namespace {

using Clock = TcpConnection::Clock;

// A silent peer (a cable pulled, a server powered off) counts as gone after
// about 5 + 3 × 2 s without an answer to keep-alive probes, or, while sent
// bytes wait for their acknowledgement, after as long without one.
constexpr int kKeepIdleSeconds = 5;
constexpr int kKeepIntervalSeconds = 2;
constexpr int kKeepProbes = 3;
constexpr unsigned kUnacknowledgedLimitMs = 11000;

int PollOne(int fd, short events, int limitMs)
{
    pollfd p{fd, events, 0};
    int r;
    do
        r = ::poll(&p, 1, limitMs);
    while (r < 0 && errno == EINTR);
    return r;
}

void TuneSocket(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // probes send a few bytes and wait
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepIdleSeconds, sizeof kKeepIdleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepIntervalSeconds, sizeof kKeepIntervalSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepProbes, sizeof kKeepProbes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &kUnacknowledgedLimitMs, sizeof kUnacknowledgedLimitMs);
}

// Connects to the first of `addresses` that answers (RFC 8305): one attempt
// at a time, the next after kAttemptDelay without an answer or at once when
// one fails, each kept until the deadline; the first to connect wins and the
// others are closed. The socket, or -1 with *error.
int ConnectFirstToAnswer(const std::vector<SocketAddress>& addresses, Clock::time_point deadline, int* error)
{
    std::vector<pollfd> attempts;  // connects in progress
    std::size_t next = 0;
    auto nextStart = Clock::now();
    int winner = -1;
    *error = EHOSTUNREACH;
    while (winner < 0) {
        if (CancelRequested()) {
            *error = ECANCELED;
            break;
        }
        if (Clock::now() >= deadline) {
            *error = ETIMEDOUT;
            break;
        }
        if (next < addresses.size() && (attempts.empty() || Clock::now() >= nextStart)) {
            const SocketAddress& address = addresses[next++];
            const int fd = ::socket(address.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                *error = errno;
            } else if (::connect(fd, address.Get(), address.length) == 0) {
                winner = fd;
            } else if (errno == EINPROGRESS) {
                attempts.push_back({fd, POLLOUT, 0});
                nextStart = Clock::now() + kAttemptDelay;
            } else {
                *error = errno;
                ::close(fd);
            }
            continue;
        }
        if (attempts.empty())
            break;  // every address failed
        const auto wakeAt = next < addresses.size() ? std::min(nextStart, deadline) : deadline;
        int r;
        do
            r = ::poll(attempts.data(), attempts.size(), std::min(RemainingMs(wakeAt), kCancelCheckMs));
        while (r < 0 && errno == EINTR);
        for (auto it = attempts.begin(); r > 0 && it != attempts.end();) {
            if (!it->revents) {
                ++it;
                continue;
            }
            int result = 0;
            socklen_t length = sizeof result;
            if (::getsockopt(it->fd, SOL_SOCKET, SO_ERROR, &result, &length) < 0)
                result = errno;
            if (result == 0 && winner < 0) {
                winner = it->fd;
            } else {
                *error = result ? result : *error;
                ::close(it->fd);
                nextStart = Clock::now();  // a failed attempt hands over at once
            }
            it = attempts.erase(it);
        }
    }
    for (const pollfd& attempt : attempts)
        ::close(attempt.fd);
    if (winner >= 0)
        TuneSocket(winner);
    return winner;
}

}  // namespace

std::unique_ptr<TcpConnection> TcpConnection::Connect(const std::string& host, std::uint16_t port, int limitMs,
                                                      Error* error)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    std::vector<SocketAddress> addresses;
    if ((*error = LookUpAddresses(host, port, deadline, &addresses)))
        return nullptr;
    int failure = 0;
    const int fd = ConnectFirstToAnswer(Interleaved(addresses), deadline, &failure);
    if (fd < 0) {
        *error = SystemError(failure);
        return nullptr;
    }
    std::unique_ptr<TcpConnection> connection(new TcpConnection(fd));
    if ((*error = SystemError(connection->wake_.Failure())))
        return nullptr;
    return connection;
}

Error TcpConnection::Receive(std::uint8_t* buffer, std::size_t capacity, std::size_t* count)
{
    *count = 0;
    if (gone_)
        return goneError_;
    if (fd_ < 0)
        return SystemError(EBADF);
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, capacity, 0);
        if (n > 0) {
            *count = static_cast<std::size_t>(n);
            return {};
        }
        if (n == 0)
            return capacity == 0 ? Error{} : MarkGone(SystemError(EIO));
        if (errno == EINTR)
            continue;
        return errno == EAGAIN ? Error{} : MarkGone(SystemError(EIO));
    }
}

Error TcpConnection::SendUntil(const std::uint8_t* data, std::size_t size, Clock::time_point deadline,
                             std::size_t* sent)
{
    *sent = 0;
    if (gone_)
        return goneError_;
    if (fd_ < 0)
        return SystemError(EBADF);
    while (*sent < size) {
        const ssize_t n = ::send(fd_, data + *sent, size - *sent, MSG_NOSIGNAL);
        if (n > 0) {
            *sent += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return MarkGone(SystemError(EIO));
        if (Clock::now() >= deadline)
            return SystemError(ETIMEDOUT);
        PollOne(fd_, POLLOUT, std::min(RemainingMs(deadline), 50));
    }
    return {};
}

bool TcpConnection::WaitInput(int limitMs) const
{
    return fd_ >= 0 && PollOne(fd_, POLLIN, std::max(limitMs, 0)) > 0;
}

Error TcpConnection::Unsent(int* count) const
{
    *count = 0;
    return SystemError(fd_ < 0 ? EBADF : ::ioctl(fd_, SIOCOUTQ, count) < 0 ? errno : 0);
}

Error TcpConnection::Unread(int* count) const
{
    *count = 0;
    return SystemError(fd_ < 0 ? EBADF : ::ioctl(fd_, FIONREAD, count) < 0 ? errno : 0);
}

std::string TcpConnection::PeerKey() const
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &length) < 0)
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
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&peer), length, host, sizeof host, service, sizeof service,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return {};
    const std::string address = peer.ss_family == AF_INET6 ? "[" + std::string(host) + "]" : host;
    return address + ":" + service;
}

void TcpConnection::Close()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
}

}  // namespace serial::backend
