#pragma once
// Waits without an event loop: the network device's own calls do the work.
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

namespace nettest {

// True once `done` holds; false when `timeoutMs` passed first.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

}  // namespace nettest
