/*
 * Moves blocking work to a second thread and keeps the calling thread in Qt's event loop until the
 * work ends or a signal stops the wait.
 */
#include "tools/probe/Interruptible.h"

#include "app/QuitOnSignals.h"
#include "serial/backend/Cancellation.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <thread>

namespace probecli {

bool RunInterruptible(const std::function<void()>& work)
{
    // Installed before the work starts, so no signal finds the default action.
    const app::QuitOnSignals quitOnSignals;
    std::atomic<bool> done = false;
    std::jthread worker([&](std::stop_token stop) {
        {
            const serial::backend::CancelScope scope(stop);
            work();
        }
        done = true;
        // Queued, so work that ends before exec() starts still stops the loop.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    QCoreApplication::exec();
    // Read before request_stop(), because called-off work also sets done once it returns.
    const bool ranToEnd = done;
    worker.request_stop();
    worker.join();
    return ranToEnd;
}

}  // namespace probecli
