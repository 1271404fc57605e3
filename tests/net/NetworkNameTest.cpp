// Network port names: what is a network port, its parts, and the key that
// makes two spellings the same server port.
#include "serial/backend/NetworkClaim.h"
#include "serial/backend/NetworkName.h"

#include <gtest/gtest.h>

namespace {

using serial::backend::HasNetworkScheme;
using serial::backend::NetworkClaim;
using serial::backend::NetworkName;
using serial::backend::NetworkProtocol;
using serial::backend::ParseNetworkName;

// Checks how a port name is split and which names are refused, then how the resulting key guards a
// server port. Parsing keeps the host as written, while `Key` brings spellings of one host and
// port to a single text and leaves the protocol out. `NetworkClaim` is taken on that text, so two
// names with equal keys exclude each other. No test here opens a connection.
TEST(NetworkName, WellFormedNamesGiveTheirParts)
{
    // The key lowers the case of the host but not of the zone after the percent sign, since
    // interface names are case-sensitive: Wlan_0.5 stays as it is while FE80 becomes fe80. IPv6
    // hosts lose their brackets in `host` and get them back in `key`, which keeps the port apart
    // from the address.
    const struct {
        const char* name;
        NetworkProtocol protocol;
        const char* host;
        std::uint16_t port;
        const char* key;
    } cases[] = {
        {"rfc2217://10.0.0.5:4001", NetworkProtocol::Rfc2217, "10.0.0.5", 4001, "10.0.0.5:4001"},
        {"tcp://127.0.0.1:1", NetworkProtocol::RawTcp, "127.0.0.1", 1, "127.0.0.1:1"},
        {"TCP://Scale-7.Bench.example:65535", NetworkProtocol::RawTcp, "Scale-7.Bench.example", 65535,
         "scale-7.bench.example:65535"},
        {"RFC2217://[::1]:2000", NetworkProtocol::Rfc2217, "::1", 2000, "[::1]:2000"},
        {"rfc2217://[FE80::1:2]:7000", NetworkProtocol::Rfc2217, "FE80::1:2", 7000, "[fe80::1:2]:7000"},
        {"tcp://[::ffff:10.0.0.5]:23", NetworkProtocol::RawTcp, "::ffff:10.0.0.5", 23, "[::ffff:10.0.0.5]:23"},
        {"rfc2217://[FE80::1%eth0]:4001", NetworkProtocol::Rfc2217, "FE80::1%eth0", 4001, "[fe80::1%eth0]:4001"},
        {"tcp://[fe80::1%Wlan_0.5]:23", NetworkProtocol::RawTcp, "fe80::1%Wlan_0.5", 23, "[fe80::1%Wlan_0.5]:23"},
        {"tcp://[fe80::1%2]:23", NetworkProtocol::RawTcp, "fe80::1%2", 23, "[fe80::1%2]:23"},
        {"tcp://[fe80::1%abcdefghijklmno]:23", NetworkProtocol::RawTcp, "fe80::1%abcdefghijklmno", 23,
         "[fe80::1%abcdefghijklmno]:23"},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseNetworkName(c.name);
        ASSERT_TRUE(parsed.has_value()) << c.name;
        EXPECT_TRUE(HasNetworkScheme(c.name)) << c.name;
        EXPECT_EQ(parsed->protocol, c.protocol) << c.name;
        EXPECT_EQ(parsed->host, c.host) << c.name;
        EXPECT_EQ(parsed->port, c.port) << c.name;
        EXPECT_EQ(parsed->Key(), c.key) << c.name;
    }
}

TEST(NetworkName, AnythingElseIsNoNetworkPort)
{
    // Many entries miss a valid name by one detail. Port 65536 is one above the range, and the
    // 16-letter zone is one longer than the 15 letters accepted above, the longest interface name
    // Linux allows. IPv6 addresses need brackets, and brackets take nothing but IPv6.
    const char* const names[] = {
        "COM1", "/dev/ttyUSB0", "tcp:/host:1", "udp://host:1", "rfc2217://", "rfc2217://host",
        "rfc2217://host:", "rfc2217://:4001", "rfc2217://host:0", "rfc2217://host:65536", "rfc2217://host:+80",
        "rfc2217://host:80/path", "rfc2217://host:80 ", "rfc2217://ho st:80", "rfc2217://user@host:80",
        "rfc2217://host:80:81", "rfc2217://::1:80", "rfc2217://[::1:80", "rfc2217://[::1]80", "rfc2217://[]:80",
        "rfc2217://[host]:80", "rfc2217://-host:80", "rfc2217://.host:80", "tcp://host:123456",
        "tcp://host:0080x", "tcp://[fe80::1%]:80", "tcp://[%eth0]:80", "tcp://[fe80::1%eth0%1]:80",
        "tcp://[fe80::1%eth 0]:80", "tcp://[fe80::1%eth0/1]:80", "tcp://[fe80::1%abcdefghijklmnop]:80",
        "tcp://[host%eth0]:80", "tcp://fe80::1%eth0:80", "tcp://host%eth0:80", "tcp://[fe80::1%eth0:80",
        "tcp://[fe80::1%eth0]",
    };
    for (const char* name : names)
        EXPECT_FALSE(ParseNetworkName(name).has_value()) << name;
    EXPECT_FALSE(ParseNetworkName(std::string("tcp://host\0x:80", 16)).has_value()) << "a NUL in the host";
    // 254 characters is one more than the longest DNS name written as text.
    EXPECT_FALSE(ParseNetworkName("tcp://" + std::string(254, 'a') + ":80").has_value()) << "host too long";
    EXPECT_TRUE(HasNetworkScheme("rfc2217://host")) << "a malformed network name is still not a device path";
    // The scheme counts only at the very start of the name.
    EXPECT_FALSE(HasNetworkScheme("/dev/rfc2217://x:1"));
}

TEST(NetworkClaim, ASecondClaimOfTheSameServerPortIsRefusedUntilTheFirstEnds)
{
    const std::string key = ParseNetworkName("rfc2217://Bench:4001")->Key();
    auto first = NetworkClaim::Take(key);
    ASSERT_TRUE(first);
    // Both names give the key bench:4001, so the claim held by `first` blocks this one.
    EXPECT_FALSE(NetworkClaim::Take(ParseNetworkName("tcp://bench:4001")->Key())) << "same port, other protocol";
    EXPECT_TRUE(NetworkClaim::Take(ParseNetworkName("tcp://bench:4002")->Key())) << "another port";
    first.reset();
    EXPECT_TRUE(NetworkClaim::Take(key));
}

}  // namespace
