#include "serial/PortWatcher.h"

#include "serial/PortNames.h"
#include "serial/backend/PortSystem.h"

#include <QFileInfo>

namespace serial {
namespace {

constexpr int SettleMs = 100;

}  // namespace

PortWatcher::PortWatcher(const DeviceTree& tree, QObject* parent)
    : QObject(parent), tree_(tree)
{
    settle_.setSingleShot(true);
    settle_.setInterval(SettleMs);
    connect(&settle_, &QTimer::timeout, this, &PortWatcher::changed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &PortWatcher::Touched);
    Watch();
}

// Which directories exist changes with the devices (a folder for the first
// adapter of a kind), so it is looked at again after each change.
void PortWatcher::Watch()
{
    const QStringList wanted = backend::PortDirectories(tree_) << PortMapDirectory();
    const QStringList watched = watcher_.directories();
    for (const QString& dir : wanted) {
        if (!watched.contains(dir) && QFileInfo(dir).isDir())
            watcher_.addPath(dir);
    }
}

void PortWatcher::Touched()
{
    Watch();
    settle_.start();
}

}  // namespace serial
