/*
 * Resolves port names to device paths or scheme names and lists the ports present. Opening, scheme
 * lookup and listing all start from ResolvePortName, so its refusals of NULs, malformed scheme
 * names and consoles hold for them too. The environment is read anew at each call, so a changed
 * map directory counts from the next lookup.
 */
#include "serial/PortNames.h"

#include "serial/PortDescriptions.h"
#include "serial/backend/ConfigDirectory.h"
#include "serial/backend/PortSystem.h"
#include "serial/backend/Transports.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace serial {
namespace {

constexpr int MaxComNumber = 256;

// COMn with n in 1..256, any case, one optional trailing ':'; 0 otherwise.
int ComNumber(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^COM([1-9][0-9]{0,2}):?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(name);
    if (!match.hasMatch())
        return 0;
    const int n = match.captured(1).toInt();
    // The pattern lets through up to 999, so COM257 is turned away here.
    return n <= MaxComNumber ? n : 0;
}

}  // namespace

QString PortMapDirectory()
{
    const QByteArray fixed = qgetenv("ZORVALT_PORTS_DIR");
    if (!fixed.isEmpty())
        return QString::fromLocal8Bit(fixed);
    return backend::ConfigDirectory() + QStringLiteral("/ports");
}

// A variable set to nothing counts as unset, the same test PortMapDirectory makes.
bool PortMapIsExclusive() { return !qgetenv("ZORVALT_PORTS_DIR").isEmpty(); }

bool IsSystemConsole(const QString& devicePath) { return backend::IsSystemConsole(devicePath.toStdString()); }

std::unique_ptr<backend::Device> OpenNamedDevice(const QString& name, backend::Error* error)
{
    const auto path = ResolvePortName(name);
    if (!path) {
        *error = backend::ErrorOf(backend::ErrorKind::Absent);
        return nullptr;
    }
    return backend::OpenDevice(path->toLocal8Bit().toStdString(), error);
}

std::optional<QString> ResolvePortName(const QString& name) { return ResolvePortName(name, DeviceTree()); }

std::optional<QString> ResolvePortName(const QString& name, const DeviceTree& tree)
{
    // open(2) would stop at a NUL and reach a device the checks never saw.
    if (name.contains(QChar(0)))
        return std::nullopt;
    // A scheme name is returned as it stands, without the tree's prefix or the console check. A
    // malformed one ends here and is never tried as a path.
    if (const backend::Transport* transport = backend::TransportOfScheme(name.toStdString())) {
        if (transport->wellFormed(name.toStdString()))
            return name;
        return std::nullopt;
    }
    std::optional<QString> path;
    if (name.startsWith(QLatin1Char('/'))) {
        path = tree.Path(name);
    } else if (const int n = ComNumber(name)) {
        // Built from the number, so "com3:" and "COM3" look up the same entry, COM3.
        const QString entry = PortMapDirectory() + QStringLiteral("/COM%1").arg(n);
        // exists() follows links and is false for a dangling one. The link test keeps such an
        // entry in force, so an unplugged device's COM name does not fall back to the default
        // device.
        if (QFileInfo(entry).isSymLink() || QFileInfo::exists(entry))
            path = entry;
        else if (const auto device = backend::DefaultComDevice(n); device && !PortMapIsExclusive())
            path = tree.Path(*device);
    }
    if (!path || IsSystemConsole(*path))
        return std::nullopt;
    return path;
}

std::optional<SchemePort> SchemePortOf(const QString& name, const DeviceTree& tree)
{
    const auto path = ResolvePortName(name, tree);
    if (!path)
        return std::nullopt;
    // The path may be a map entry, so the name taken from the route can differ from the one asked
    // for.
    const backend::Route route = backend::RouteOf(path->toLocal8Bit().toStdString());
    if (route.transport->scheme.empty() || !route.transport->wellFormed(route.name))
        return std::nullopt;
    const auto& kind = route.transport->describedAs;
    return SchemePort{QString::fromLocal8Bit(route.name), QString::fromUtf8(kind.data(), qsizetype(kind.size()))};
}

QStringList ListPresentPorts(const DeviceTree& tree)
{
    QStringList comNames;
    QStringList devices;
    const QDir map(PortMapDirectory());
    // QDir::System is what makes the listing include dangling links, such as an entry linked to a
    // scheme name.
    for (const QString& entry : map.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const auto path = ResolvePortName(entry, tree);
        const auto scheme = path ? SchemePortOf(entry, tree) : std::nullopt;
        const bool schemePresent = scheme && backend::IsSerialDevice(scheme->name.toLocal8Bit().toStdString());
        if (ComNumber(entry) && path && (DevicePresent(*path, tree) || schemePresent))
            comNames << entry;
    }
    if (!PortMapIsExclusive()) {
        for (int n = 1; n <= 16; ++n) {
            const QString name = QStringLiteral("COM%1").arg(n);
            const auto path = ResolvePortName(name, tree);
            // A number with an entry in the map belongs to the loop above; this one adds only
            // those resting on a fixed default.
            if (!comNames.contains(name) && path && DevicePresent(*path, tree) && !map.exists(name))
                comNames << name;
        }
        for (const QString& device : backend::SystemSerialDevices(tree)) {
            // Presence is checked inside the tree, but the system's own name is listed, since
            // ResolvePortName adds the root itself.
            if (DevicePresent(tree.Path(device), tree))
                devices << device;
        }
    }
    // Sorted apart so that COM names stay ahead of paths; as text, COM10 comes before COM2.
    comNames.sort();
    devices.sort();
    return comNames + devices;
}

}  // namespace serial
