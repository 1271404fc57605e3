#pragma once
// Port names of network ports: rfc2217://HOST:PORT and tcp://HOST:PORT,
// with HOST an IPv4 address, an IPv6 address in brackets (with a zone after
// '%' for a link-local one: [fe80::1%eth0]) or a host name.
#include <cstdint>
#include <optional>
#include <string>

namespace serial::backend {

enum class NetworkProtocol { Rfc2217, RawTcp };

struct NetworkName {
    NetworkProtocol protocol = NetworkProtocol::RawTcp;
    std::string host;  // without brackets, with the zone if any
    std::uint16_t port = 0;
    bool numericIpv6 = false;  // given in brackets
    // The server port this name reaches, whatever the protocol and the case
    // of the host: two names with the same key are the same port.
    std::string Key() const;
    bool operator==(const NetworkName&) const = default;
};

// True when `name` starts with one of the two schemes (any case); such a
// name is a network port or, if malformed, no port at all.
bool HasNetworkScheme(const std::string& name);

// The parts of a well-formed network port name; nothing for anything else.
std::optional<NetworkName> ParseNetworkName(const std::string& name);

}  // namespace serial::backend
