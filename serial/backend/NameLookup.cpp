/*
 * Resolves host names on detached threads so that an open need not wait past its deadline for a
 * name server. LookUpAddresses first tries the host as a numeric address, then joins or starts the
 * one lookup for its host and port and waits for it in short slices. Finish, on the lookup's
 * thread, stores the result, updates the name's back-off and wakes the waiters. One mutex guards
 * the map and the lookups in it; the resolver runs without it.
 */
#include "serial/backend/NameLookup.h"
#include "serial/backend/Cancellation.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace serial::backend {

namespace {

using Clock = std::chrono::steady_clock;

// After a lookup that timed out the name waits 1 s before the next one,
// doubling with each further one up to 32 s.
constexpr auto kFirstBackOff = std::chrono::seconds(1);
constexpr int kMostBackOffDoublings = 5;

struct Lookup {  // one call of the resolver
    bool finished = false;
    bool abandoned = false;  // an open stopped waiting for it
    Resolved result = Resolved::Found;
    std::vector<SocketAddress> addresses;
};

struct NameState {
    std::shared_ptr<Lookup> inFlight;
    int timedOutInARow = 0;
    Clock::time_point retryAfter;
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

void Finish(const std::string& key, const std::shared_ptr<Lookup>& lookup, Resolved result,
            std::vector<SocketAddress> addresses)
{
    Lookups& all = TheLookups();
    std::lock_guard lock(all.mutex);
    lookup->finished = true;
    lookup->result = result;
    lookup->addresses = std::move(addresses);
    NameState& state = all.names[key];
    state.inFlight.reset();
    // A lookup some open gave up on counts as timed out even if it found addresses in the end. The
    // count before the increment gives the delay: 1 s, 2 s, 4 s and so on, and 32 s from the sixth
    // on.
    if (result == Resolved::NoAnswer || lookup->abandoned) {
        const int doublings = std::min(state.timedOutInARow++, kMostBackOffDoublings);
        state.retryAfter = Clock::now() + kFirstBackOff * (1 << doublings);
    } else {
        // Any other outcome forgets the name, which resets its count; state must not be used after
        // this.
        all.names.erase(key);
    }
    all.finished.notify_all();
}

}  // namespace

Error LookUpAddresses(const std::string& host, std::uint16_t port, Clock::time_point deadline,
                      std::vector<SocketAddress>* out)
{
    out->clear();
    if (NumericAddresses(host, port, out) == Resolved::Found)
        return {};

    Lookups& all = TheLookups();
    const std::string key = host + " " + std::to_string(port);
    std::unique_lock lock(all.mutex);
    NameState& state = all.names[key];
    if (!state.inFlight) {
        if (Clock::now() < state.retryAfter)
            return ErrorOf(ErrorKind::TimedOut);
        state.inFlight = std::make_shared<Lookup>();
        std::thread([key, host, port, lookup = state.inFlight, resolve = CurrentResolver()] {
            std::vector<SocketAddress> addresses;
            const Resolved result = resolve(host, port, &addresses);
            Finish(key, lookup, result, std::move(addresses));
        }).detach();
    }
    // A reference of its own: Finish resets inFlight and may erase the entry while the wait below
    // has the mutex released, leaving state dangling.
    const std::shared_ptr<Lookup> lookup = state.inFlight;
    while (!lookup->finished) {
        if (CancelRequested())
            return ErrorOf(ErrorKind::Cancelled);  // the lookup finishes alone, as for any open
        if (Clock::now() >= deadline) {
            lookup->abandoned = true;
            return ErrorOf(ErrorKind::TimedOut);
        }
        // A cancelled token does not notify this condition, so the short slice is what brings the
        // loop back to CancelRequested.
        all.finished.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(kCancelCheckMs)));
    }
    switch (lookup->result) {
    case Resolved::Found: break;
    case Resolved::NoAnswer: return ErrorOf(ErrorKind::TimedOut);
    case Resolved::NotFound: return ErrorOf(ErrorKind::Unreachable);
    }
    *out = lookup->addresses;
    return {};
}

void AppendAddress(const void* address, std::size_t length, std::vector<SocketAddress>* out)
{
    if (length > sizeof(SocketAddress::address))
        return;
    SocketAddress added;
    std::memcpy(added.address, address, length);
    added.length = static_cast<int>(length);
    out->push_back(added);
}

// Order within each family is kept: A6 B6 C6 D4 becomes A6 D4 B6 C6. An empty list returns empty,
// as front() is then never reached.
std::vector<SocketAddress> Interleaved(const std::vector<SocketAddress>& addresses)
{
    std::vector<SocketAddress> first;
    std::vector<SocketAddress> other;
    for (const SocketAddress& a : addresses)
        (a.Family() == addresses.front().Family() ? first : other).push_back(a);
    std::vector<SocketAddress> out;
    for (std::size_t i = 0; i < std::max(first.size(), other.size()); ++i) {
        if (i < first.size())
            out.push_back(first[i]);
        if (i < other.size())
            out.push_back(other[i]);
    }
    return out;
}

}  // namespace serial::backend
