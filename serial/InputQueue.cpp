#include "serial/InputQueue.h"

#include <chrono>

namespace serial {

qsizetype InputQueue::Room() const
{
    std::lock_guard lock(mutex_);
    return Limit - bytes_.size();
}

void InputQueue::Append(const char* data, qsizetype size)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QByteArray fresh(data, size);
    fresh.replace('\0', QByteArray());  // the port's design drops received NULs
    if (fresh.isEmpty())
        return;
    {
        std::lock_guard lock(mutex_);
        bytes_.append(fresh);
        arrivals_.push_back({fresh.size(), now});
    }
    arrived_.notify_all();
}

void InputQueue::MarkGone()
{
    {
        std::lock_guard lock(mutex_);
        gone_ = true;
    }
    arrived_.notify_all();
}

void InputQueue::Revive()
{
    std::lock_guard lock(mutex_);
    gone_ = false;
}

bool InputQueue::Gone() const
{
    std::lock_guard lock(mutex_);
    return gone_;
}

int InputQueue::Waiting() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(bytes_.size());
}

QByteArray InputQueue::Take(int max, QDateTime* firstArrival)
{
    std::lock_guard lock(mutex_);
    QByteArray taken = bytes_.left(std::max(max, 0));
    if (taken.isEmpty())
        return taken;
    bytes_.remove(0, taken.size());
    *firstArrival = QDateTime::fromMSecsSinceEpoch(arrivals_.front().msecsSinceEpoch);
    for (qsizetype left = taken.size(); left > 0;) {
        Arrival& front = arrivals_.front();
        const qsizetype used = std::min(left, front.bytes);
        front.bytes -= used;
        left -= used;
        if (front.bytes == 0)
            arrivals_.pop_front();
    }
    return taken;
}

void InputQueue::WaitForData(int ms)
{
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !bytes_.isEmpty() || gone_; });
}

}  // namespace serial
