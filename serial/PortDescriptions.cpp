#include "serial/PortDescriptions.h"

#include "serial/PortNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace serial {
namespace {

// One sysfs attribute, trimmed; empty when it is not there.
QString Attribute(const QString& dir, const char* name)
{
    QFile file(dir + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(4096)).trimmed();
}

// The USB device above a tty's device in sysfs (the directory that carries
// idVendor), or empty when the tty hangs off something else.
QString UsbDeviceAbove(const QString& deviceDir, const DeviceTree& tree)
{
    const QString sysRoot = tree.Path(QStringLiteral("/sys"));
    QString dir = QFileInfo(deviceDir).canonicalFilePath();
    while (dir.startsWith(sysRoot + QLatin1Char('/'))) {
        if (QFileInfo::exists(dir + QStringLiteral("/idVendor")))
            return dir;
        dir = QFileInfo(dir).path();
    }
    return {};
}

// The /dev/serial/by-id name whose link ends at `canonicalDevice`.
QString ByIdName(const QString& canonicalDevice, const DeviceTree& tree)
{
    const QString byIdDir = QStringLiteral("/dev/serial/by-id");
    const QDir dir(tree.Path(byIdDir));
    for (const QString& entry : dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (QFileInfo(dir.filePath(entry)).canonicalFilePath() == canonicalDevice)
            return byIdDir + QLatin1Char('/') + entry;
    }
    return {};
}

// A string the USB device reports about itself: whatever the device likes,
// so shown only as plain words on one line of bounded length. Control,
// separator characters become blanks, format (bidi) characters go, and a
// long string is cut.
QString DeviceString(const QString& usbDir, const char* name)
{
    constexpr qsizetype kMostCharacters = 64;
    QString text = Attribute(usbDir, name);
    for (QChar& c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    text.removeIf([](QChar c) {
        const QChar::Category category = c.category();
        return category == QChar::Other_Format || category == QChar::Other_Surrogate ||
               category == QChar::Other_PrivateUse || category == QChar::Other_NotAssigned;
    });
    text = text.simplified();
    if (text.size() > kMostCharacters)
        text = text.left(kMostCharacters - 1) + QChar(0x2026);
    return text;
}

void DescribeUsb(const QString& usbDir, PortDescription& d)
{
    d.kind = PortKind::UsbAdapter;
    d.maker = DeviceString(usbDir, "manufacturer");
    d.product = DeviceString(usbDir, "product");
    d.serialNumber = DeviceString(usbDir, "serial");
    d.vendorId = Attribute(usbDir, "idVendor");
    d.productId = Attribute(usbDir, "idProduct");
}

}  // namespace

std::optional<PortDescription> DescribeDevice(const QString& path, const DeviceTree& tree)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString device = tree.SystemPath(canonical);
    if (canonical.isEmpty() || device.isEmpty() || !tree.IsTerminalNode(canonical))
        return std::nullopt;

    PortDescription d;
    d.device = device;
    if (device.startsWith(QStringLiteral("/dev/pts/"))) {
        d.kind = PortKind::PseudoTerminal;
        return d;
    }
    const QString classDir = tree.Path(QStringLiteral("/sys/class/tty/") + QFileInfo(device).fileName());
    const QString type = Attribute(classDir, "type");
    if (!type.isEmpty()) {
        // The serial core's port type: 0 is a slot the driver found no UART in.
        if (type == QStringLiteral("0"))
            return std::nullopt;
        d.kind = PortKind::Uart;
    } else if (const QString usb = UsbDeviceAbove(classDir + QStringLiteral("/device"), tree); !usb.isEmpty()) {
        DescribeUsb(usb, d);
        d.byId = ByIdName(canonical, tree);
    } else {
        d.driver = QFileInfo(QFileInfo(classDir + QStringLiteral("/device/driver")).canonicalFilePath()).fileName();
    }
    return d;
}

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

}  // namespace serial
