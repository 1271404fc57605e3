#pragma once
// A listening socket on 127.0.0.1 (or ::1) with a free port, for the
// network tests' own servers. It owns the connection it accepted.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nettest {

class LoopbackListener {
public:
    explicit LoopbackListener(int backlog = 4, int family = AF_INET)
    {
        fd_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage addr{};
        socklen_t length = sizeof addr;
        if (family == AF_INET6) {
            auto& six = reinterpret_cast<sockaddr_in6&>(addr);
            six.sin6_family = AF_INET6;
            six.sin6_addr = in6addr_loopback;
        } else {
            auto& four = reinterpret_cast<sockaddr_in&>(addr);
            four.sin_family = AF_INET;
            four.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        }
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), length) == 0 && listen(fd_, backlog) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
            port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(addr).sin6_port
                                             : reinterpret_cast<sockaddr_in&>(addr).sin_port);
    }
    ~LoopbackListener()
    {
        if (peer_ >= 0)
            close(peer_);
        close(fd_);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t Port() const { return port_; }
    // The next connection, waited for at most timeoutMs (negative: no
    // limit); -1 when none came. It replaces (closes) the one before.
    int Accept(int timeoutMs = -1)
    {
        if (peer_ >= 0)
            close(peer_);
        peer_ = -1;
        pollfd p{fd_, POLLIN, 0};
        int r;
        do
            r = poll(&p, 1, timeoutMs);
        while (r < 0 && errno == EINTR);
        if (r <= 0)
            return -1;
        peer_ = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        return peer_;
    }

private:
    int fd_ = -1;
    int peer_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace nettest
