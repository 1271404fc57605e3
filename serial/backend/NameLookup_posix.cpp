#include "serial/backend/NameLookup_posix.h"
#include "serial/backend/Cancellation.h"
#include "serial/backend/NameResolverForTests_posix.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <thread>

namespace serial::backend {

namespace {

using Clock = std::chrono::steady_clock;

// After a lookup that timed out the name waits 1 s before the next one,
// doubling with each further one up to 32 s.
constexpr auto kFirstBackOff = std::chrono::seconds(1);
constexpr int kMostBackOffDoublings = 5;

int AddressesOf(const std::string& host, std::uint16_t port, int flags, std::vector<SocketAddress>* out)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | flags;
    addrinfo* list = nullptr;
    const int result = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (result != 0)
        return result;
    for (const addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        SocketAddress address;
        std::memcpy(&address.address, a->ai_addr, a->ai_addrlen);
        address.length = a->ai_addrlen;
        out->push_back(address);
    }
    ::freeaddrinfo(list);
    return 0;
}

int SystemResolver(const std::string& host, std::uint16_t port, std::vector<SocketAddress>* out)
{
    return AddressesOf(host, port, AI_ADDRCONFIG, out);
}

std::atomic<NameResolver> resolver{SystemResolver};

struct Lookup {  // one call of the resolver
    bool finished = false;
    bool abandoned = false;  // an open stopped waiting for it
    int result = 0;
    std::vector<SocketAddress> addresses;
};

struct NameState {
    std::shared_ptr<Lookup> inFlight;
    int timedOutInARow = 0;
    Clock::time_point retryAfter;
    int lastError = 0;  // what opens get until retryAfter
};

// Lookup threads may outlive every open, even the program's end: this is
// never destroyed.
struct Lookups {
    std::mutex mutex;
    std::condition_variable finished;
    std::map<std::string, NameState> names;  // by host and port
};

Lookups& TheLookups()
{
    static Lookups* lookups = new Lookups;
    return *lookups;
}

void Finish(const std::string& key, const std::shared_ptr<Lookup>& lookup, int result,
            std::vector<SocketAddress> addresses)
{
    Lookups& all = TheLookups();
    std::lock_guard lock(all.mutex);
    lookup->finished = true;
    lookup->result = result;
    lookup->addresses = std::move(addresses);
    NameState& state = all.names[key];
    state.inFlight.reset();
    if (result == EAI_AGAIN || lookup->abandoned) {
        const int doublings = std::min(state.timedOutInARow++, kMostBackOffDoublings);
        state.retryAfter = Clock::now() + kFirstBackOff * (1 << doublings);
        state.lastError = ETIMEDOUT;
    } else {
        all.names.erase(key);
    }
    all.finished.notify_all();
}

}  // namespace

void SetNameResolverForTests(NameResolver replacement) { resolver = replacement ? replacement : SystemResolver; }

int LookUpAddresses(const std::string& host, std::uint16_t port, Clock::time_point deadline,
                    std::vector<SocketAddress>* out)
{
    out->clear();
    if (AddressesOf(host, port, AI_NUMERICHOST, out) == 0)
        return 0;

    Lookups& all = TheLookups();
    const std::string key = host + " " + std::to_string(port);
    std::unique_lock lock(all.mutex);
    NameState& state = all.names[key];
    if (!state.inFlight) {
        if (Clock::now() < state.retryAfter)
            return state.lastError;
        state.inFlight = std::make_shared<Lookup>();
        std::thread([key, host, port, lookup = state.inFlight, resolve = resolver.load()] {
            std::vector<SocketAddress> addresses;
            const int result = resolve(host, port, &addresses);
            Finish(key, lookup, result, std::move(addresses));
        }).detach();
    }
    const std::shared_ptr<Lookup> lookup = state.inFlight;
    while (!lookup->finished) {
        if (CancelRequested())
            return ECANCELED;  // the lookup finishes alone, as for any open
        if (Clock::now() >= deadline) {
            lookup->abandoned = true;
            return ETIMEDOUT;
        }
        all.finished.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(kCancelCheckMs)));
    }
    if (lookup->result != 0)
        return lookup->result == EAI_AGAIN ? ETIMEDOUT : EHOSTUNREACH;
    *out = lookup->addresses;
    return 0;
}

}  // namespace serial::backend
