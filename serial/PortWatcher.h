#pragma once
// Tells when the set of ports may have changed: a device node came or went
// in /dev, udev added or removed a /dev/serial/by-id link, or the port map
// changed. Driven by the kernel's file notifications (inotify through
// QFileSystemWatcher); nothing is polled and no device is opened.
#include "serial/DeviceTree.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

namespace serial {

class PortWatcher : public QObject {
    Q_OBJECT
public:
    explicit PortWatcher(const DeviceTree& tree = DeviceTree(), QObject* parent = nullptr);

signals:
    // Once per burst of changes (a plug-in touches several entries), within
    // about a tenth of a second of the last one.
    void changed();

private:
    void Watch();
    void Touched();

    DeviceTree tree_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
};

}  // namespace serial
