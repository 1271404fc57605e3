// Linux: COM names default to the usual device nodes, the serial devices
// are those sysfs lists with a device behind them, descriptions come from
// sysfs and udev's by-id links, and changes show in the device directories.
#include "serial/PortDescriptions.h"
#include "serial/backend/PortSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

namespace backend {

// Where a COM name without a map entry lives on a usual Linux machine.
std::optional<QString> DefaultComDevice(int n)
{
    if (n <= 4)
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    if (n <= 10)
        return QStringLiteral("/dev/ttyUSB%1").arg(n - 5);
    if (n <= 16)
        return QStringLiteral("/dev/ttyACM%1").arg(n - 11);
    return std::nullopt;
}

// Serial devices the kernel knows, with hardware behind them.
QStringList SystemSerialDevices(const DeviceTree& tree)
{
    QStringList devices;
    const QDir sys(tree.Path(QStringLiteral("/sys/class/tty")));
    for (const QString& tty : sys.entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo::exists(sys.filePath(tty + QStringLiteral("/device"))))
            devices << QStringLiteral("/dev/") + tty;
    }
    return devices;
}

// A device node comes or goes in /dev; udev adds or removes a by-id link.
// /dev/serial and its by-id folder come and go with the first and last USB
// adapter, so the watcher asks again after each change.
QStringList PortDirectories(const DeviceTree& tree)
{
    QStringList dirs;
    for (const char* dir : {"/dev", "/dev/serial", "/dev/serial/by-id"}) {
        const QString path = tree.Path(QLatin1String(dir));
        if (QFileInfo(path).isDir())
            dirs << path;
    }
    return dirs;
}

}  // namespace backend
}  // namespace serial
