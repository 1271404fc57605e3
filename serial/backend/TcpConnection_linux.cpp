/*
 * Makes, uses and closes one non-blocking TCP socket on Linux. ConnectToFirst hands PollAttempts
 * to ConnectFirstToAnswer, which starts, awaits and closes the rival connects through it and tunes
 * the winner; Connect keeps that descriptor as fd_. Receive and SendUntil try the socket first and
 * wait or return only when it has nothing to give or no room. An end of the stream goes through
 * MarkGone, so later calls repeat goneError_. Close leaves fd_ at -1, which the methods here check
 * before they touch the socket.
 */
#include "serial/backend/TcpConnection.h"

#include "serial/backend/Cancellation.h"
#include "serial/backend/Deadline.h"
#include "serial/backend/SocketConnect.h"
#include "serial/backend/StaggeredConnect.h"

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
// Equals the keep-alive total, (5 + 3 × 2) × 1000 ms, so change it together with the three values
// above.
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

// The connects in progress, for ConnectFirstToAnswer.
class PollAttempts {
public:
    using Socket = int;
    static constexpr Socket kNone = -1;
    const int timedOut = ETIMEDOUT;
    const int cancelled = ECANCELED;
    const int unreachable = EHOSTUNREACH;

    Socket Start(const SocketAddress& address, bool* connected, int* error)
    {
        *connected = false;
        // Non-blocking from birth, so connect returns at once here and Receive and SendUntil never
        // stall in the kernel later.
        const int fd = ::socket(address.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            *error = errno;
            return kNone;
        }
        if (::connect(fd, address.Get(), address.length) == 0) {
            *connected = true;
            return fd;
        }
        // The handshake is under way: the caller adds the descriptor and Wait reports how it
        // ended.
        if (errno == EINPROGRESS)
            return fd;
        *error = errno;
        ::close(fd);
        return kNone;
    }
    void Add(Socket fd) { polled_.push_back({fd, POLLOUT, 0}); }
    bool Empty() const { return polled_.empty(); }
    // poll takes a list of any length, unlike select's fixed set.
    bool Room() const { return true; }

    template <class Ended>
    bool Wait(int limitMs, Ended ended, int*)
    {
        int r;
        do
            r = ::poll(polled_.data(), polled_.size(), limitMs);
        while (r < 0 && errno == EINTR);
        for (auto it = polled_.begin(); r > 0 && it != polled_.end();) {
            if (!it->revents) {
                ++it;
                continue;
            }
            // poll wakes for a finished connect whether it succeeded or failed; SO_ERROR tells
            // which, 0 meaning connected.
            int result = 0;
            socklen_t length = sizeof result;
            if (::getsockopt(it->fd, SOL_SOCKET, SO_ERROR, &result, &length) < 0)
                result = errno;
            const int fd = it->fd;
            // Taken out before ended runs, since ended either closes the descriptor or keeps it as
            // the winner, and CloseAll must not close it again.
            it = polled_.erase(it);
            ended(fd, result);
        }
        return true;
    }
    void Close(Socket fd) { ::close(fd); }
    void CloseAll()
    {
        for (const pollfd& attempt : polled_)
            ::close(attempt.fd);
        polled_.clear();
    }
    void Tune(Socket fd) { TuneSocket(fd); }

private:
    std::vector<pollfd> polled_;
};

}  // namespace

int StartSockets() { return 0; }

int ConnectToFirst(const std::vector<SocketAddress>& addresses, Clock::time_point deadline, int* failure)
{
    PollAttempts attempts;
    return ConnectFirstToAnswer(attempts, addresses, deadline, failure);
}

Error TcpConnection::Receive(std::uint8_t* buffer, std::size_t capacity, std::size_t* count)
{
    *count = 0;
    // Checked before fd_, so a connection that was lost and then closed still reports the loss.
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
        // Zero bytes mean the server closed its end, except when none were asked for: recv then
        // returns 0 on a healthy connection too.
        if (n == 0)
            return capacity == 0 ? Error{} : MarkGone(SystemError(EIO));
        if (errno == EINTR)
            continue;
        // EAGAIN only means nothing is waiting: success with *count at 0.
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
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // by default end the program.
        const ssize_t n = ::send(fd_, data + *sent, size - *sent, MSG_NOSIGNAL);
        if (n > 0) {
            *sent += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return MarkGone(SystemError(EIO));
        // Looked at only when the socket is full, so bytes it can take at once go out even after
        // the deadline.
        if (Clock::now() >= deadline)
            return SystemError(ETIMEDOUT);
        // Waits in slices: with 120 ms left, at most 50, 50 and then about 20 ms. The result is
        // not needed, as the next send shows whether there is room.
        PollOne(fd_, POLLOUT, std::min(RemainingMs(deadline), 50));
    }
    return {};
}

bool TcpConnection::WaitInput(int limitMs) const
{
    // A negative limit would make poll wait for ever, hence the clamp to 0. The end of the
    // connection also counts as input, which Receive then reports.
    return fd_ >= 0 && PollOne(fd_, POLLIN, std::max(limitMs, 0)) > 0;
}

Error TcpConnection::Unsent(int* count) const
{
    *count = 0;
    // SIOCOUTQ counts bytes still queued as well as those sent but not acknowledged.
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
    // Makes a second call harmless, such as the destructor's after an explicit Close.
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
}

}  // namespace serial::backend
