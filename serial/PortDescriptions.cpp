/*
 * Turns a port name into a description of what it reaches, and that into text. DescribePort
 * resolves the name and leaves the lookup to DescribeDevice, whose empty answer also serves as the
 * test for presence. PortListDescription tries the name as a scheme first, then as a device, and
 * ends with a fixed text when neither fits.
 */
#include "serial/PortDescriptions.h"

#include "serial/PortNames.h"

#include <QStringList>

namespace serial {

std::optional<PortDescription> DescribePort(const QString& name, const DeviceTree& tree)
{
    const auto path = ResolvePortName(name, tree);
    return path ? DescribeDevice(*path, tree) : std::nullopt;
}

bool DevicePresent(const QString& path, const DeviceTree& tree) { return DescribeDevice(path, tree).has_value(); }

QString DescriptionText(const PortDescription& d)
{
    QString what;
    switch (d.kind) {
    case PortKind::UsbAdapter: {
        // The join leaves a stray blank when a string is missing, and simplified() removes it: no
        // maker and product "X1" give "X1". With both missing the name is empty and the ids stand
        // alone.
        const QString name = QStringList{d.maker, d.product}.join(QLatin1Char(' ')).simplified();
        const QString ids = d.vendorId + QLatin1Char(':') + d.productId;
        what = QStringLiteral("USB adapter ") + (name.isEmpty() ? ids : name + QStringLiteral(" (") + ids + QLatin1Char(')'));
        what += d.serialNumber.isEmpty() ? QStringLiteral(", no serial number")
                                         : QStringLiteral(", serial number ") + d.serialNumber;
        break;
    }
    case PortKind::Uart:
        what = QStringLiteral("built-in UART");
        break;
    case PortKind::PseudoTerminal:
        what = QStringLiteral("pseudo-terminal");
        break;
    case PortKind::OtherDevice:
        what = d.driver.isEmpty() ? QStringLiteral("serial device") : QStringLiteral("serial device, driver ") + d.driver;
        break;
    }
    QString text = d.device + QStringLiteral(": ") + what;
    if (!d.byId.isEmpty())
        text += QStringLiteral("\nstable name ") + d.byId;
    return text;
}

QString PortListDescription(const QString& name, const DeviceTree& tree)
{
    if (const auto port = SchemePortOf(name, tree))
        return port->kind + QLatin1Char(' ') + port->name;
    const auto description = DescribePort(name, tree);
    return description ? DescriptionText(*description) : QStringLiteral("no device present");
}

}  // namespace serial
