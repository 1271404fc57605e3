#pragma once
// How long the GUI thread's event loop went without turning: a precise timer
// ticking every 2 ms notes the longest gap between two ticks. From each gap
// it takes the time the thread stood in the run queue waiting for a CPU (a
// loaded machine's doing, not the program's), as the kernel counts it in
// /proc/thread-self/schedstat; what is left is time the thread spent working
// or waiting on something itself.
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace faulttest {

class EventLoopStalls {
public:
    EventLoopStalls()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        Restart();
        timer_.start();
    }

    // Forgets what was noted so far.
    void Restart()
    {
        clock_.start();
        lastNs_ = 0;
        lastQueuedNs_ = RunQueueNs();
        gapsNs_.clear();
    }
    // The longest gap since Restart, including the one running now.
    qint64 LongestMs()
    {
        Tick();
        return gapsNs_.empty() ? 0 : *std::ranges::max_element(gapsNs_) / 1000000;
    }
    // How many gaps since Restart were longer than `ms`.
    qsizetype CountOverMs(qint64 ms)
    {
        Tick();
        return std::ranges::count_if(gapsNs_, [ms](qint64 gap) { return gap > ms * 1000000; });
    }

private:
    static qint64 RunQueueNs()
    {
        QFile file(QStringLiteral("/proc/thread-self/schedstat"));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = file.readAll().split(' ');
        return fields.size() > 1 ? fields[1].trimmed().toLongLong() : 0;
    }

    void Tick()
    {
        const qint64 now = clock_.nsecsElapsed();
        const qint64 queued = RunQueueNs();
        gapsNs_.push_back((now - lastNs_) - (queued - lastQueuedNs_));
        lastNs_ = now;
        lastQueuedNs_ = queued;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastNs_ = 0;
    qint64 lastQueuedNs_ = 0;
    std::vector<qint64> gapsNs_;
};

}  // namespace faulttest
