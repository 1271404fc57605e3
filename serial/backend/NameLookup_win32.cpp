// The system's resolver on Windows: Winsock's GetAddrInfoW, the host name
// given as UTF-16 so a name beyond ASCII reaches the resolver as typed.
#include "serial/backend/NameLookup.h"
#include "serial/backend/Socket_win32.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace serial::backend {

namespace {

static_assert(sizeof(sockaddr_storage) <= sizeof(SocketAddress::address) &&
              alignof(sockaddr_storage) <= alignof(SocketAddress));

std::wstring Wide(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// 0 with the addresses, else Winsock's error (WSATRY_AGAIN: the name server
// did not answer in time).
int AddressesOf(const std::string& host, std::uint16_t port, int flags, std::vector<SocketAddress>* out)
{
    if (const int failure = WinsockStarted())
        return failure;
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV | flags;
    ADDRINFOW* list = nullptr;
    const int result = GetAddrInfoW(Wide(host).c_str(), std::to_wstring(port).c_str(), &hints, &list);
    if (result != 0)
        return result;
    for (const ADDRINFOW* a = list; a; a = a->ai_next)
        AppendAddress(a->ai_addr, a->ai_addrlen, out);
    FreeAddrInfoW(list);
    return 0;
}

}  // namespace

int SocketAddress::Family() const { return reinterpret_cast<const sockaddr_storage*>(address)->ss_family; }

Resolved NumericAddresses(const std::string& host, std::uint16_t port, std::vector<SocketAddress>* out)
{
    return AddressesOf(host, port, AI_NUMERICHOST, out) == 0 ? Resolved::Found : Resolved::NotFound;
}

// Without AI_ADDRCONFIG: Windows counts no loopback address as configured,
// so with it "localhost" would not resolve on a machine without a network.
// An address family that does not work here fails its attempt at once.
Resolver CurrentResolver()
{
    return [](const std::string& host, std::uint16_t port, std::vector<SocketAddress>* out) {
        const int result = AddressesOf(host, port, 0, out);
        return result == 0 ? Resolved::Found : result == WSATRY_AGAIN ? Resolved::NoAnswer : Resolved::NotFound;
    };
}

}  // namespace serial::backend
