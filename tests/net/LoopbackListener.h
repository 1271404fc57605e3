#pragma once
// A listening socket on 127.0.0.1 with a free port, for the network tests'
// own servers. It owns the connection it accepted.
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
    explicit LoopbackListener(int backlog = 4)
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd_, backlog) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
            port_ = ntohs(addr.sin_port);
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
    // limit); -1 when none came. The connection accepted before is closed.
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
