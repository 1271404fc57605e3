#include "serial/InputQueue.h"

#include <chrono>
#include <utility>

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
    if (max <= 0 || bytes_.isEmpty())
        return {};
    *firstArrival = QDateTime::fromMSecsSinceEpoch(arrivals_.front().msecsSinceEpoch);
    if (max >= bytes_.size()) {
        // The storage goes with the bytes: a drained queue keeps nothing of
        // the burst that made it grow.
        arrivals_ = {};
        return std::exchange(bytes_, QByteArray());
    }
    QByteArray taken = bytes_.left(max);
    bytes_.remove(0, taken.size());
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

qsizetype InputQueue::StorageBytes() const
{
    std::lock_guard lock(mutex_);
    return bytes_.capacity();
}

void InputQueue::WaitForData(int ms)
{
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !bytes_.isEmpty() || gone_; });
}

}  // namespace serial
