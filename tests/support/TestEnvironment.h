#pragma once
// Shared fixtures: a private port map and settings directory per test, and
// ui services that record boxes instead of blocking on them.
#include "tests/support/PortMap.h"
#include "ui/Services.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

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

// Records every box; ProcessMessages runs the real event loop once (and an
// optional hook, so a test can act "inside" a pump). An error box stays open
// while `whileErrorOpen` runs, as a modal box runs its own event loop.
class RecordingServices final : public ui::Services {
public:
    RecordingServices();
    ~RecordingServices() override;
    void ShowError(const QString& message) override;
    void ShowMessage(const QString& text) override;
    void ProcessMessages() override;

    QStringList errors;    // as the error box would show them (full stop rule applied)
    QStringList messages;  // plain boxes
    int pumps = 0;
    std::function<void()> onPump;
    std::function<void()> whileErrorOpen;
    int openErrors = 0;     // error boxes open now, one inside another
    int deepestErrors = 0;  // the most that were ever open at once
};

// Runs the Qt event loop until `done` is true or `timeoutMs` passed.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);

}  // namespace testsupport
