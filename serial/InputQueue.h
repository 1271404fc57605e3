#pragma once
// The interactive port's own input queue. The notification thread fills it
// from the driver, so a device streaming while the GUI thread sleeps loses
// nothing; the port takes from it. NUL bytes are dropped on the way in, and
// each arrival keeps the time its first byte came.
#include "serial/ReceivedChunk.h"

#include <QByteArray>
#include <QDateTime>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace serial {

class InputQueue {
public:
    // No serial line fills this between two reads of the log.
    static constexpr qsizetype Limit = 16 * 1024 * 1024;

    qsizetype Room() const;
    void Append(const char* data, qsizetype size);
    void MarkGone();
    // The device is back: what is still waiting stays, in order.
    void Revive();
    bool Gone() const;
    int Waiting() const;
    // Takes up to `max` bytes without waiting and appends them to `chunk`,
    // each arrival they belong to as a piece. Returns the count taken.
    qsizetype Take(int max, ReceivedChunk& chunk);
    // What the queue's byte storage holds, used or not.
    qsizetype StorageBytes() const;
    // Waits up to `ms` for bytes (or the device going away).
    void WaitForData(int ms);

private:
    struct Arrival {
        qsizetype bytes;
        qint64 msecsSinceEpoch;
    };

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    QByteArray bytes_;
    std::deque<Arrival> arrivals_;  // in order; their counts add up to bytes_.size()
    bool gone_ = false;
};

}  // namespace serial
