#pragma once
// A private port map and settings directory per test, Qt Core only.
#include "tests/support/PortMap.h"

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// Points ZORVALT_PORTS_DIR and ZORVALT_SETTINGS_DIR at fresh temporary
// directories for its lifetime, so no test touches a real device or file.
class IsolatedEnvironment {
public:
    IsolatedEnvironment();
    ~IsolatedEnvironment();
    QString PortsDir() const { return ports_.path(); }
    QString SettingsDir() const { return settings_.path(); }
    // Makes `com` in the port map a link to `target` (see PortMap.h).
    bool MapPort(const QString& com, const QString& target) const { return testsupport::MapPort(PortsDir(), com, target); }

private:
    QTemporaryDir ports_;
    QTemporaryDir settings_;
};

}  // namespace testsupport
