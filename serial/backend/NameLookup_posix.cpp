// The system's resolver on POSIX: getaddrinfo, or the stand-in a test put
// in its place (NameResolverForTests_posix.h).
#include "serial/backend/NameLookup.h"
#include "serial/backend/NameResolverForTests_posix.h"

#include <atomic>
#include <netdb.h>
#include <sys/socket.h>

namespace serial::backend {

namespace {

// Family() reads the address bytes through a sockaddr_storage pointer, so the build stops if they
// are too few or too loosely aligned.
static_assert(sizeof(sockaddr_storage) <= sizeof(SocketAddress::address) &&
              alignof(sockaddr_storage) <= alignof(SocketAddress));

int AddressesOf(const std::string& host, std::uint16_t port, int flags, std::vector<SocketAddress>* out)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | flags;
    addrinfo* list = nullptr;
    const int result = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (result != 0)
        return result;
    for (const addrinfo* a = list; a; a = a->ai_next)
        AppendAddress(a->ai_addr, a->ai_addrlen, out);
    ::freeaddrinfo(list);
    return 0;
}

int SystemResolver(const std::string& host, std::uint16_t port, std::vector<SocketAddress>* out)
{
    // AI_ADDRCONFIG leaves out IPv6 addresses on a machine that has none configured, and IPv4
    // likewise.
    return AddressesOf(host, port, AI_ADDRCONFIG, out);
}

std::atomic<NameResolver> resolver{SystemResolver};

}  // namespace

int SocketAddress::Family() const { return reinterpret_cast<const sockaddr_storage*>(address)->ss_family; }

void SetNameResolverForTests(NameResolver replacement) { resolver = replacement ? replacement : SystemResolver; }

Resolved NumericAddresses(const std::string& host, std::uint16_t port, std::vector<SocketAddress>* out)
{
    return AddressesOf(host, port, AI_NUMERICHOST, out) == 0 ? Resolved::Found : Resolved::NotFound;
}

Resolver CurrentResolver()
{
    // The pointer is loaded here, not at each call, so a later SetNameResolverForTests leaves
    // resolvers already handed out unchanged.
    return [resolve = resolver.load()](const std::string& host, std::uint16_t port, std::vector<SocketAddress>* out) {
        const int result = resolve(host, port, out);
        // Failures other than EAI_AGAIN, such as EAI_NONAME, count as NotFound.
        return result == 0 ? Resolved::Found : result == EAI_AGAIN ? Resolved::NoAnswer : Resolved::NotFound;
    };
}

}  // namespace serial::backend
