/*
 * Implements the connection with blocking POSIX sockets, -1 standing for none. The constructor
 * connects or leaves -1, and the other methods work from that value; poll puts the limit on
 * receiving.
 */
#include "tests/contract/LineSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace contract {

LineSocket::LineSocket(std::uint16_t port) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (socket_ >= 0 && ::connect(static_cast<int>(socket_), reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        ::close(static_cast<int>(socket_));
        // Marks the closed descriptor, so Connected is false and the destructor does not close it
        // again.
        socket_ = -1;
    }
}

LineSocket::~LineSocket()
{
    if (socket_ >= 0)
        ::close(static_cast<int>(socket_));
}

bool LineSocket::Connected() const { return socket_ >= 0; }

bool LineSocket::SendAll(const std::string& text)
{
    const int fd = static_cast<int>(socket_);
    // One blocking send has to take the whole text; a partial send counts as failure.
    return fd >= 0 && ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

std::optional<std::string> LineSocket::ReceiveSome(int limitMs)
{
    const int fd = static_cast<int>(socket_);
    pollfd p{fd, POLLIN, 0};
    // A timeout, a closed connection and an error all give nothing, so the caller cannot tell them
    // apart.
    if (::poll(&p, 1, limitMs) <= 0)
        return std::nullopt;
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0)
        return std::nullopt;
    return std::string(chunk, static_cast<std::size_t>(n));
}

}  // namespace contract
