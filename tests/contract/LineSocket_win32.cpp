/*
 * Implements the connection with Winsock, holding the SOCKET as an integer in `socket_`. The
 * constructor starts Winsock before its first socket call, and the destructor ends it after the
 * last one.
 */
#include "tests/contract/LineSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace contract {
namespace {

// INVALID_SOCKET has all bits set, so it is stored as -1 and converts back unchanged.
SOCKET Of(std::intptr_t s) { return static_cast<SOCKET>(s); }

}  // namespace

LineSocket::LineSocket(std::uint16_t port)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (s != INVALID_SOCKET && ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::closesocket(s);
        // A refused connection is kept as the invalid value, which is what Connected tests and
        // what keeps the destructor from closing it twice.
        s = INVALID_SOCKET;
    }
    socket_ = static_cast<std::intptr_t>(s);
}

LineSocket::~LineSocket()
{
    if (Connected())
        ::closesocket(Of(socket_));
    // Runs without a connection too, since each WSAStartup that succeeded needs its own
    // WSACleanup.
    WSACleanup();
}

bool LineSocket::Connected() const { return Of(socket_) != INVALID_SOCKET; }

bool LineSocket::SendAll(const std::string& text)
{
    return Connected() && ::send(Of(socket_), text.data(), static_cast<int>(text.size()), 0) ==
                              static_cast<int>(text.size());
}

std::optional<std::string> LineSocket::ReceiveSome(int limitMs)
{
    WSAPOLLFD p{Of(socket_), POLLRDNORM, 0};
    // Waits at most limitMs, so the blocking recv below runs only once there is data, an end or an
    // error.
    if (WSAPoll(&p, 1, limitMs) <= 0)
        return std::nullopt;
    char chunk[4096];
    const int n = ::recv(Of(socket_), chunk, sizeof chunk, 0);
    if (n <= 0)
        return std::nullopt;
    return std::string(chunk, static_cast<std::size_t>(n));
}

}  // namespace contract
