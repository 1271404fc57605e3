#pragma once
// What a port name reaches now, read from the system's device information
// without opening any device (how, is the platform's: backend/PortSystem.h).
#include "serial/DeviceTree.h"

#include <QString>
#include <optional>

namespace serial {

enum class PortKind { UsbAdapter, Uart, PseudoTerminal, OtherDevice };

struct PortDescription {
    QString device;  // the device node, as the system names it
    PortKind kind = PortKind::OtherDevice;
    // A USB adapter's strings as its USB device reports them; empty when it
    // reports none. The ids are four hex digits each.
    QString maker, product, serialNumber, vendorId, productId;
    QString byId;    // the stable name the system made for it, if any
    QString driver;  // the kernel driver, for a device of another kind
    bool operator==(const PortDescription&) const = default;
};

// The device that `path` (a device node, or a link or chain of links to one,
// inside `tree`) reaches now and what it is (the platform's file tells); nothing when it reaches no
// present device: nothing there, or a UART slot the driver reports empty.
std::optional<PortDescription> DescribeDevice(const QString& path, const DeviceTree& tree);

// What the port name `name` (COMn or a device path) reaches now, as the port
// would resolve it at its next open.
std::optional<PortDescription> DescribePort(const QString& name, const DeviceTree& tree = DeviceTree());

// True when `path` reaches a present device (as DescribeDevice tells it).
bool DevicePresent(const QString& path, const DeviceTree& tree);

// The description as a person reads it: the device, what it is, and its
// stable name on a line of its own.
QString DescriptionText(const PortDescription& description);

// What a list of ports shows for the port name `name`: the transport and
// name a scheme reaches, the description of the device it reaches, or that
// no device is present.
QString PortListDescription(const QString& name, const DeviceTree& tree = DeviceTree());

}  // namespace serial
