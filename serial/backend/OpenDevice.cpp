// Chooses the transport by the device's name.
#include "serial/backend/NetworkDevice.h"
#include "serial/backend/NetworkName.h"
#include "serial/backend/SerialBackend.h"

namespace serial::backend {

std::unique_ptr<Device> OpenDevice(const std::string& path, Error* error)
{
    if (HasNetworkScheme(path))
        return OpenNetworkDevice(path, error);
    // A port-map entry may link to a network name (COM7 -> rfc2217://host:4001).
    if (const auto network = NetworkNameBehind(path))
        return OpenNetworkDevice(*network, error);
    return OpenLocalDevice(path, error);
}

bool IsSerialDevice(const std::string& path)
{
    if (HasNetworkScheme(path))
        return ParseNetworkName(path).has_value();
    if (const auto network = NetworkNameBehind(path))
        return ParseNetworkName(*network).has_value();
    return IsLocalSerialDevice(path);
}

}  // namespace serial::backend
