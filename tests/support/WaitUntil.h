#pragma once
// The one "wait until" of the tests: looks at a condition until it holds or
// a limit passes, doing something in between (by default sleeping a little;
// PumpUntil runs the event loop there).
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

namespace testsupport {

// True once `done` holds; false when `timeoutMs` passed first.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs,
                      const std::function<void()>& between = [] { QThread::msleep(5); })
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        between();
    }
    return true;
}

}  // namespace testsupport
