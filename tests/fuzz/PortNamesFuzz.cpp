// Any text as a port name. Resolving must never crash and never yield a path
// that, opened as the serial layer opens it, reaches a console device. The
// consoles are told apart by device number, independently of the names the
// resolver compares. A network name resolves to itself, and only when it is
// well-formed. The port map is a private one with a harmless entry, a
// console entry and a dangling one.
#include "FuzzCheck.h"
#include "serial/PortNames.h"
#include "serial/backend/Transports.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

struct Setup {
    QTemporaryDir map;
    QSet<dev_t> consoles;
};

QSet<dev_t> ConsoleDevices()
{
    QSet<dev_t> devices;
    for (const char* path : {"/dev/console", "/dev/tty", "/dev/tty0"}) {
        struct stat info {};
        if (::stat(path, &info) == 0 && S_ISCHR(info.st_mode))
            devices.insert(info.st_rdev);
    }
    // /proc/consoles ends each line with the console's "major:minor".
    QFile list(QStringLiteral("/proc/consoles"));
    if (list.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : list.readAll().split('\n')) {
            const QList<QByteArray> numbers = line.simplified().split(' ').last().split(':');
            if (numbers.size() == 2)
                devices.insert(makedev(numbers[0].toUInt(), numbers[1].toUInt()));
        }
    }
    return devices;
}

const Setup& TheSetup()
{
    static Setup setup = [] {
        Setup s;
        fuzz::Require(s.map.isValid(), "a temporary port map");
        QFile::link(QStringLiteral("/dev/null"), s.map.filePath(QStringLiteral("COM2")));
        QFile::link(QStringLiteral("/dev/console"), s.map.filePath(QStringLiteral("COM5")));
        QFile::link(s.map.filePath(QStringLiteral("gone")), s.map.filePath(QStringLiteral("COM7")));
        qputenv("ZORVALT_PORTS_DIR", s.map.path().toLocal8Bit());
        s.consoles = ConsoleDevices();
        return s;
    }();
    return setup;
}

// The device the serial layer's open(2) would reach with this path.
bool ReachesConsole(const QString& path, const QSet<dev_t>& consoles)
{
    struct stat info {};
    if (::stat(path.toLocal8Bit().constData(), &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    return consoles.contains(info.st_rdev);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Setup& setup = TheSetup();
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QString> path = serial::ResolvePortName(name);
    if (!path)
        return 0;
    fuzz::Require(!ReachesConsole(*path, setup.consoles), "a console never resolves");
    if (name.startsWith(QLatin1Char('/')))
        fuzz::Require(*path == name, "a device path is used as it is");
    else if (const auto* transport = serial::backend::TransportOfScheme(name.toStdString()))
        fuzz::Require(*path == name && transport->wellFormed(name.toStdString()),
                      "only a well-formed name with a scheme resolves, as it is");
    else
        fuzz::Require(path->startsWith(setup.map.path() + QLatin1Char('/')), "a COM name resolves into the map");
    return 0;
}
