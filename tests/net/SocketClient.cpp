#include "tests/net/SocketClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nettest {

namespace {

constexpr int kLimitMs = 2000;

// Also true on POLLERR and POLLHUP, which poll reports unasked; the socket call that follows then
// yields the error.
bool WaitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    int rc;
    do
        rc = poll(&p, 1, timeoutMs);
    while (rc < 0 && errno == EINTR);
    return rc > 0;
}

}  // namespace

SocketClient::SocketClient(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int error = 0;
    socklen_t length = sizeof error;
    // A connect under way reports EINPROGRESS. Writable then means finished, not successful:
    // SO_ERROR holds the outcome, such as ECONNREFUSED.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
        (errno != EINPROGRESS || !WaitFor(fd, POLLOUT, kLimitMs) ||
         getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)) {
        close(fd);
        return;
    }
    fd_ = fd;
}

SocketClient::~SocketClient()
{
    if (fd_ >= 0)
        close(fd_);
}

bool SocketClient::Send(const Bytes& bytes)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
    std::size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A full send buffer gives EAGAIN and is waited out; partial writes share one deadline.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || left.count() <= 0 ||
            !WaitFor(fd_, POLLOUT, static_cast<int>(left.count())))
            return false;
    }
    return fd_ >= 0;
}

Bytes SocketClient::Receive(int timeoutMs)
{
    Bytes out;
    if (fd_ < 0 || closed_ || !WaitFor(fd_, POLLIN, timeoutMs))
        return out;
    std::uint8_t buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    // Zero bytes is the server's orderly close; EAGAIN and EINTR leave the connection open.
    if (n > 0)
        out.assign(buffer, buffer + n);
    else if (n == 0 || (errno != EAGAIN && errno != EINTR))
        closed_ = true;
    return out;
}

}  // namespace nettest
