/*
 * Finds what serves a port name and hands the call on to it. RouteOf tries the name's own scheme
 * first, then the target of a symbolic link, and falls back to the local devices. OpenDevice and
 * IsSerialDevice call the chosen entry's function with the routed name, which differs from the
 * given path when a link was followed. The table is constant and nothing is cached, so a changed
 * link counts from the next call on.
 */
#include "serial/backend/Transports.h"

#include "serial/backend/LoopDevice.h"
#include "serial/backend/NetworkDevice.h"
#include "serial/backend/NetworkName.h"
#include "serial/backend/ReplayDevice.h"
#include "serial/backend/ScaleDevice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

namespace serial::backend {
namespace {

bool IsNetworkName(const std::string& name) { return ParseNetworkName(name).has_value(); }
bool AnyName(const std::string&) { return true; }

const std::array kTransports{
    Transport{"rfc2217://", "network port", IsNetworkName, IsNetworkName, OpenNetworkDevice},
    Transport{"tcp://", "network port", IsNetworkName, IsNetworkName, OpenNetworkDevice},
    Transport{kLoopScheme, "in-process loop device", IsLoopName, LoopLinePresent, OpenLoopDevice},
    Transport{kReplayScheme, "replay of received bytes", IsReplayName, ReplayFileReadable, OpenReplayDevice},
    Transport{kScaleScheme, "in-process simulated scale", IsScaleName, ScalePresent, OpenScaleDevice},
};
// Kept out of kTransports because its empty scheme is a prefix of any name: TransportOfScheme
// would then never return null, and a link to a plain device would be taken for one with a scheme.
const Transport kLocal{"", "", AnyName, IsLocalSerialDevice, OpenLocalDevice};

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // std::tolower is undefined for negative values, which a plain char above 127 can
               // be.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// The name with a scheme a port-map entry links to, or nothing.
const Transport* SchemeBehind(const std::string& path, std::string* target)
{
    // The system call would end the path at the NUL and look up a shorter name than the one asked
    // for.
    if (path.find('\0') != std::string::npos)
        return nullptr;
    // With the error code, a missing path or one that is no link comes back as an error instead of
    // an exception.
    std::error_code error;
    const std::filesystem::path link = std::filesystem::read_symlink(path, error);
    if (error)
        return nullptr;
    const std::string linked = link.string();
    const Transport* transport = TransportOfScheme(linked);
    if (transport)
        *target = linked;
    return transport;
}

}  // namespace

const Transport* TransportOfScheme(const std::string& name)
{
    for (const Transport& transport : kTransports)
        if (StartsWithNoCase(name, transport.scheme))
            return &transport;
    return nullptr;
}

Route RouteOf(const std::string& path)
{
    if (const Transport* transport = TransportOfScheme(path))
        return {transport, path};
    std::string target;
    if (const Transport* transport = SchemeBehind(path, &target))
        return {transport, target};
    return {&kLocal, path};
}

std::unique_ptr<Device> OpenDevice(const std::string& path, Error* error)
{
    const Route route = RouteOf(path);
    return route.transport->open(route.name, error);
}

bool IsSerialDevice(const std::string& path)
{
    const Route route = RouteOf(path);
    return route.transport->present(route.name);
}

}  // namespace serial::backend
