#include "serial/backend/NetworkName.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace serial::backend {

namespace {

constexpr std::string_view kRfc2217Scheme = "rfc2217://";
constexpr std::string_view kTcpScheme = "tcp://";
constexpr std::size_t kMaxHostLength = 253;
constexpr std::size_t kMaxZoneLength = 15;  // an interface name (IFNAMSIZ - 1) or number

// Folds only `text`, so `prefix` must already be lower case, as both scheme constants are.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char p, char t) { return std::tolower(static_cast<unsigned char>(t)) == p; });
}

bool IsHostNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool IsIpv6Char(char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; }

bool IsZoneChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'; }

// An IPv6 address, optionally with a zone (fe80::1%eth0, fe80::1%2): the
// zone says which link a link-local address is on.
bool IsIpv6Host(std::string_view host)
{
    const auto percent = host.find('%');
    const std::string_view address = host.substr(0, percent);
    if (address.find(':') == std::string_view::npos || !std::all_of(address.begin(), address.end(), IsIpv6Char))
        return false;
    if (percent == std::string_view::npos)
        return true;
    const std::string_view zone = host.substr(percent + 1);
    return !zone.empty() && zone.size() <= kMaxZoneLength && std::all_of(zone.begin(), zone.end(), IsZoneChar);
}

// 1..65535 in decimal digits only.
std::optional<std::uint16_t> ParsePort(std::string_view text)
{
    // At most five digits keeps the sum below at 99999 or less, so it cannot overflow before the
    // range check. Leading zeros pass within that length: 00080 is 80.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned value = 0;
    for (const char c : text)
        value = value * 10 + unsigned(c - '0');
    if (value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::string Lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::string NetworkName::Key() const
{
    // Interface names are case-sensitive; the address is not.
    const auto percent = host.find('%');
    const std::string zone = percent == std::string::npos ? "" : host.substr(percent);
    const std::string lower = Lower(host.substr(0, percent)) + zone;
    // FE80::1%Eth0 in brackets with port 4001 gives [fe80::1%Eth0]:4001.
    return (numericIpv6 ? "[" + lower + "]" : lower) + ":" + std::to_string(port);
}

bool HasNetworkScheme(const std::string& name)
{
    return StartsWithNoCase(name, kRfc2217Scheme) || StartsWithNoCase(name, kTcpScheme);
}

std::optional<NetworkName> ParseNetworkName(const std::string& name)
{
    NetworkName out;
    std::string_view rest = name;
    if (StartsWithNoCase(rest, kRfc2217Scheme)) {
        out.protocol = NetworkProtocol::Rfc2217;
        rest.remove_prefix(kRfc2217Scheme.size());
    } else if (StartsWithNoCase(rest, kTcpScheme)) {
        out.protocol = NetworkProtocol::RawTcp;
        rest.remove_prefix(kTcpScheme.size());
    } else {
        return std::nullopt;
    }

    std::string_view host;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        // For [fe80::1%eth0]:4001, `close` is 13, the host is the 12 characters between the
        // brackets and `rest` becomes :4001.
        host = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        if (!IsIpv6Host(host))
            return std::nullopt;
        out.numericIpv6 = true;
    } else {
        // An IPv6 address without brackets fails later: fe80::1:4001 splits after fe80, and the
        // port text :1:4001 is not all digits.
        const auto colon = rest.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        host = rest.substr(0, colon);
        rest.remove_prefix(colon);
        if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostNameChar) || host.front() == '-' ||
            host.front() == '.')
            return std::nullopt;
    }
    // After a bracketed host this also refuses anything between the bracket and the colon, as in
    // [::1]x:80.
    if (host.empty() || host.size() > kMaxHostLength || rest.empty() || rest.front() != ':')
        return std::nullopt;
    const auto port = ParsePort(rest.substr(1));
    if (!port)
        return std::nullopt;
    out.host = std::string(host);
    out.port = *port;
    return out;
}

}  // namespace serial::backend
