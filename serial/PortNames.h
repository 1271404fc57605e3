#pragma once
// Port names as the program and its users write them (COM3, COM3:, or a
// device path) mapped to the device behind them.
#include "serial/DeviceTree.h"
#include "serial/backend/SerialBackend.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace serial {

// The device path behind `name`, or nothing when the name is absent: an
// unknown form, a COMn without a map entry, or the system's active console.
std::optional<QString> ResolvePortName(const QString& name);
// The same inside `tree`: a device path or a fixed default lies in the tree,
// a map entry where the map directory puts it.
std::optional<QString> ResolvePortName(const QString& name, const DeviceTree& tree);

// The port map directory in force ($ZORVALT_PORTS_DIR, else the user's).
QString PortMapDirectory();
// True when the map directory is the whole map (no fixed defaults).
bool PortMapIsExclusive();

// True when `devicePath` leads to a device the kernel uses as console.
bool IsSystemConsole(const QString& devicePath);

// Opens the device behind `name` exclusively; nothing with the error in
// *error (Absent for an absent name).
std::unique_ptr<backend::Device> OpenNamedDevice(const QString& name, backend::Error* error);

// A port name with a scheme (rfc2217://, tcp://, loop://, replay://,
// scale://) and what its transport is ("network port").
struct SchemePort {
    QString name;
    QString kind;
};
// The well-formed name with a scheme that `name` reaches, itself or through
// its map entry; nothing for anything else. Nothing is opened or connected.
std::optional<SchemePort> SchemePortOf(const QString& name, const DeviceTree& tree = DeviceTree());

// The names the settings dialog offers: present COM names, then the device
// paths of present serial devices, sorted as text. A UART slot the driver
// reports empty is not present; a map entry linked to a name with a scheme
// is when its transport says so (a well-formed network name, a loop line
// that is not away, a readable replay file). Nothing is opened or connected
// to find them.
QStringList ListPresentPorts(const DeviceTree& tree = DeviceTree());

}  // namespace serial
