#pragma once
// The addresses of a network port's host, within a deadline. A name server
// may take far longer than a port may wait, or never answer; a lookup runs
// on a thread of its own and is left to finish alone when the deadline
// passes first. One lookup per name is in flight: a later open of the same
// name waits for that one instead of starting another, and a name whose
// lookups keep timing out is not looked up again until a back-off ends.
// The system's resolver is the platform's (NameLookup_<platform>.cpp).
#include "serial/backend/SerialBackend.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct sockaddr;

namespace serial::backend {

// One address as the system's resolver gives it: room for any socket
// address (the size and alignment of sockaddr_storage).
struct SocketAddress {
    alignas(8) unsigned char address[128]{};
    int length = 0;
    int Family() const;
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(address); }
};

// What the system's resolver said.
enum class Resolved { Found, NotFound, NoAnswer };
using Resolver = std::function<Resolved(const std::string& host, std::uint16_t port, std::vector<SocketAddress>*)>;

// Success with the addresses of host:port in the resolver's order; TimedOut
// when the deadline passed first, the name server did not answer in time,
// or the name is in its back-off after lookups that timed out; Unreachable
// when the host is not found; Cancelled when cancelled (Cancellation.h).
Error LookUpAddresses(const std::string& host, std::uint16_t port, std::chrono::steady_clock::time_point deadline,
                      std::vector<SocketAddress>* out);

// The resolver's order with the address families taking turns, the first
// one's family first, so a family that does not work here costs one attempt
// delay instead of all its addresses (RFC 8305, section 4).
std::vector<SocketAddress> Interleaved(const std::vector<SocketAddress>& addresses);
// How long one connection attempt has alone before the next address is tried
// beside it (RFC 8305's recommended value).
inline constexpr auto kAttemptDelay = std::chrono::milliseconds(250);

// Adds one address as the resolver gave it; one longer than SocketAddress
// holds is left out.
void AppendAddress(const void* address, std::size_t length, std::vector<SocketAddress>* out);

// --- the platform's halves ---
// host as a numeric address (no name server asked): Found, or NotFound.
Resolved NumericAddresses(const std::string& host, std::uint16_t port, std::vector<SocketAddress>* out);
// The resolver a lookup starting now calls, on its own thread.
Resolver CurrentResolver();

}  // namespace serial::backend
