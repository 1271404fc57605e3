#pragma once
// The form framework's services that forms call: the error box, the plain
// message box and "process pending messages". Forms go through Current() so
// tests can install a recorder instead of blocking on modal boxes.
#include "ui/ErrorBoxText.h"

#include <QString>
#include <functional>

namespace ui {

class Services {
public:
    virtual ~Services() = default;
    // Error box: error icon, one OK button, caption ApplicationTitle().
    virtual void ShowError(const QString& message) = 0;
    // Plain box: no icon, one OK button, centred on the screen, caption ApplicationTitle().
    virtual void ShowMessage(const QString& text) = 0;
    // Handle every pending window message once.
    virtual void ProcessMessages() = 0;
};

// The services in force; the Qt-backed ones unless a test installed others.
Services& Current();
// Installs `services` (nullptr restores the Qt-backed ones). Not owned.
void SetCurrent(Services* services);

QString ApplicationTitle();

// Runs one handler; an exception that escapes it ends the handler and is
// shown in the error box, and the program carries on.
void RunHandler(const std::function<void()>& handler);

}  // namespace ui
