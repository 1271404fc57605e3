#pragma once
// What the platform knows about its local serial ports: where a COM name
// without a map entry lives, which serial devices exist, and where changes
// to them show. Describing a device (DescribeDevice in PortDescriptions.h)
// is the platform's too. Nothing here opens a device.
#include "serial/DeviceTree.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace serial::backend {

// The device path COMn (n in 1..256) stands for without a map entry, inside
// `tree`'s naming; nothing when the platform has no default for n.
std::optional<QString> DefaultComDevice(int n);

// The device paths (as the system names them) of the serial devices the
// system knows with hardware behind them, in no particular order. Whether
// each is present now is for DevicePresent to say.
QStringList SystemSerialDevices(const DeviceTree& tree);

// The directories (inside `tree`) whose entries change when a port comes or
// goes; those that do not exist now are left out.
QStringList PortDirectories(const DeviceTree& tree);

}  // namespace serial::backend
