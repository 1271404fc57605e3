#pragma once
// The addresses of a network port's host, within a deadline. A name server
// may take far longer than a port may wait, or never answer; a lookup runs
// on a thread of its own and is left to finish alone when the deadline
// passes first. One lookup per name is in flight: a later open of the same
// name waits for that one instead of starting another, and a name whose
// lookups keep timing out is not looked up again until a back-off ends.
#include <chrono>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace serial::backend {

struct SocketAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    int Family() const { return address.ss_family; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

// 0 with the addresses of host:port in the resolver's order; ETIMEDOUT when
// the deadline passed first, the name server did not answer in time, or the
// name is in its back-off after lookups that timed out; EHOSTUNREACH when
// the host is not found.
int LookUpAddresses(const std::string& host, std::uint16_t port, std::chrono::steady_clock::time_point deadline,
                    std::vector<SocketAddress>* out);

}  // namespace serial::backend
