#pragma once
#include "serial/ComPort.h"
#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <ctime>

namespace testsupport {

// CPU seconds this process has used so far.
inline double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Milliseconds `action` took.
template <typename F>
qint64 MillisecondsOf(F&& action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    return timer.elapsed();
}

}  // namespace testsupport

namespace serialtest {

// Reads from an open port until `count` bytes came or `timeoutMs` passed.
inline QByteArray ReadAll(serial::TComPort& port, int count, int timeoutMs)
{
    QByteArray got;
    testsupport::PumpUntil([&] {
        got += port.ReadText(port.WaitingCount());
        return got.size() >= count;
    }, timeoutMs);
    return got;
}

}  // namespace serialtest
