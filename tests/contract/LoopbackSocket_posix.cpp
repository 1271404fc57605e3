/*
 * Implements loopback connections and listeners on POSIX sockets, with poll bounding the waits.
 * Connect, Listen and Accept build an object that starts invalid and give it the descriptor as
 * soon as there is one, so a later failure needs only Close. Sending and receiving then work on
 * whichever socket the object holds.
 */
#include "tests/contract/LoopbackSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace contract {
namespace {

sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// > 0 ready, 0 not within limitMs.
int PollOne(int fd, short events, int limitMs)
{
    // A signal that interrupts poll restarts the wait rather than passing for a failure.
    pollfd p{fd, events, 0};
    int r;
    do
        r = ::poll(&p, 1, limitMs);
    while (r < 0 && errno == EINTR);
    return r;
}

}  // namespace

LoopbackSocket LoopbackSocket::Connect(std::uint16_t port, int limitMs)
{
    LoopbackSocket s;
    // Non-blocking, so that connect returns at once and the wait for it can be limited by limitMs.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return s;
    s.socket_ = fd;
    const sockaddr_in address = Loopback(port);
    int result = 0;
    socklen_t length = sizeof result;
    // EINPROGRESS means the attempt is still running. The socket turns writable when it ends
    // either way, so SO_ERROR must say whether it succeeded; 0 means connected.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 &&
        (errno != EINPROGRESS || PollOne(fd, POLLOUT, limitMs) <= 0 ||
         ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) < 0 || result != 0))
        s.Close();
    return s;
}

LoopbackSocket LoopbackSocket::Listen(int backlog)
{
    LoopbackSocket s;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return s;
    s.socket_ = fd;
    // Port 0 lets the system choose a free port, which getsockname then reports.
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || ::listen(fd, backlog) < 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) < 0)
        s.Close();
    else
        s.port_ = ntohs(address.sin_port);
    return s;
}

LoopbackSocket LoopbackSocket::Accept(int limitMs)
{
    LoopbackSocket s;
    // A failed accept4 returns -1, which is the invalid state already, so it needs no check of its
    // own.
    if (Valid() && PollOne(static_cast<int>(socket_), POLLIN, limitMs) > 0)
        s.socket_ = ::accept4(static_cast<int>(socket_), nullptr, nullptr, SOCK_CLOEXEC);
    return s;
}

bool LoopbackSocket::SendAll(const std::string& bytes)
{
    const int fd = static_cast<int>(socket_);
    std::size_t sent = 0;
    while (Valid() && sent < bytes.size()) {
        // The 5 s apply to each step, not to the whole text, so a large send goes on while the
        // peer keeps reading.
        if (PollOne(fd, POLLOUT, 5000) <= 0)
            return false;
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // EAGAIN and EINTR count as 0 bytes sent, and the loop tries again from the same place.
        sent += static_cast<std::size_t>(std::max<ssize_t>(n, 0));
    }
    return Valid();
}

std::optional<std::string> LoopbackSocket::ReceiveSome(int limitMs)
{
    const int fd = static_cast<int>(socket_);
    if (!Valid())
        return std::nullopt;
    // An empty string means the connection may still deliver later, unlike the nothing returned
    // below when it ended.
    if (PollOne(fd, POLLIN, limitMs) <= 0)
        return std::string();
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0)
        return std::nullopt;
    return std::string(chunk, static_cast<std::size_t>(n));
}

void LoopbackSocket::Close()
{
    if (Valid())
        ::close(static_cast<int>(socket_));
    // Makes Close repeatable: the destructor calls it again after an explicit Close and finds
    // nothing to do.
    socket_ = -1;
}

}  // namespace contract
