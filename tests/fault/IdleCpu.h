#pragma once
// Whether the process rests: the CPU it uses while the event loop runs and
// nothing is asked of it.
#include <QEventLoop>
#include <QTimer>
#include <sys/resource.h>

namespace faulttest {

inline double ProcessCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds used over `ms` of running the event loop.
inline double CpuSecondsOver(int ms)
{
    const double before = ProcessCpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return ProcessCpuSeconds() - before;
}

// A loop that spins takes a whole core; a resting process, with the
// simulators' own ticks, a few per cent. Far apart, so no slow machine
// mistakes one for the other.
inline constexpr int kRestMs = 2000;
inline constexpr double kRestingCpuSeconds = 0.5;

}  // namespace faulttest
