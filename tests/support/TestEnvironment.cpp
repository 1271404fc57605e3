/*
 * Registers the object as the current ui services while it lives, records boxes and pumps, and
 * offers a wait that runs the event loop. Counters rise before the hooks run, so a hook finds its
 * own box or pump already counted.
 */
#include "TestEnvironment.h"

#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cstdlib>

namespace testsupport {

RecordingServices::RecordingServices() { ui::SetCurrent(this); }

RecordingServices::~RecordingServices() { ui::SetCurrent(nullptr); }

void RecordingServices::ShowError(const QString& message)
{
    errors << ui::ErrorBoxText(message);
    deepestErrors = std::max(deepestErrors, ++openErrors);
    if (whileErrorOpen)
        whileErrorOpen();
    --openErrors;
}

void RecordingServices::ShowMessage(const QString& text) { messages << text; }

void RecordingServices::ProcessMessages()
{
    ++pumps;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (onPump)
        onPump();
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    return WaitUntil(done, timeoutMs, [] {
        // Goes to Qt directly, not through ProcessMessages, so the wait itself adds nothing to
        // pumps.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    });
}

}  // namespace testsupport
