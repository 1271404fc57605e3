// A platform without local ports yet: no defaults, no devices, nothing to
// watch, nothing described. Network names and the port map still work.
#include "serial/PortDescriptions.h"
#include "serial/backend/PortSystem.h"

namespace serial {

std::optional<PortDescription> DescribeDevice(const QString&, const DeviceTree&) { return std::nullopt; }

namespace backend {

std::optional<QString> DefaultComDevice(int) { return std::nullopt; }

QStringList SystemSerialDevices(const DeviceTree&) { return {}; }

QStringList PortDirectories(const DeviceTree&) { return {}; }

}  // namespace backend
}  // namespace serial
