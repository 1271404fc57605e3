#pragma once
// Tells when the set of ports may have changed: an entry came or went in one
// of the platform's device directories (backend/PortSystem.h), or the port
// map changed. Driven by the system's file notifications through
// QFileSystemWatcher; nothing is polled and no device is opened.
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
