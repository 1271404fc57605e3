/*
 * Passes received bytes between threads under one mutex, keeping beside the byte buffer a list of
 * arrivals that says which time belongs to which bytes. Append grows both and Take shrinks both
 * under the same lock, so the arrival sizes keep adding up to the buffer's length. Append does not
 * check Limit; its caller has to ask Room first. Append and MarkGone wake whoever sleeps in
 * WaitForData.
 */
#include "serial/InputQueue.h"

#include <algorithm>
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
    // Input of nothing but NULs must leave no arrival, or Take would hand out a piece without
    // bytes.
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

qsizetype InputQueue::Take(int max, ReceivedChunk& chunk)
{
    std::lock_guard lock(mutex_);
    if (max <= 0 || bytes_.isEmpty())
        return 0;
    const qsizetype base = chunk.bytes.size();
    const qsizetype count = std::min<qsizetype>(max, bytes_.size());
    for (qsizetype offset = 0; offset < count;) {
        Arrival& front = arrivals_.front();
        chunk.pieces.push_back({base + offset, QDateTime::fromMSecsSinceEpoch(front.msecsSinceEpoch)});
        // With arrivals of 5 and 10 bytes and a max of 8, the pieces start at 0 and 5 past base,
        // and the second arrival stays in front with 7 bytes and its old time.
        const qsizetype used = std::min(count - offset, front.bytes);
        front.bytes -= used;
        offset += used;
        if (front.bytes == 0)
            arrivals_.pop_front();
    }
    if (count == bytes_.size()) {
        // The storage goes with the bytes: a drained queue keeps nothing of
        // the burst that made it grow.
        arrivals_ = {};
        if (chunk.bytes.isEmpty())
            chunk.bytes = std::exchange(bytes_, QByteArray());
        else
            chunk.bytes += std::exchange(bytes_, QByteArray());
        return count;
    }
    chunk.bytes += bytes_.left(count);
    bytes_.remove(0, count);
    return count;
}

qsizetype InputQueue::StorageBytes() const
{
    std::lock_guard lock(mutex_);
    return bytes_.capacity();
}

void InputQueue::WaitForData(int ms)
{
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping too, so bytes already queued or a device already
    // gone return at once.
    arrived_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !bytes_.isEmpty() || gone_; });
}

}  // namespace serial
