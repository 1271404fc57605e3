#include "log/LocalTime.h"

#include <limits>

namespace logdoc {
namespace {

constexpr qint64 kHourMs = 3600 * 1000;
constexpr qint64 kDayMs = 24 * kHourMs;
constexpr qint64 kSlotMs = 15 * 60 * 1000;
constexpr qint64 kEpochJulianDay = 2440588;  // 1970-01-01

qint64 FloorDiv(qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The offset found for the latest quarter hour asked about.
struct Cached {
    qint64 slot = std::numeric_limits<qint64>::min();
    qint64 offsetMs = 0;
    bool steady = true;  // no change of the clock within an hour either side
};

qint64 OffsetMsAt(qint64 epochMs) { return qint64(QDateTime::fromMSecsSinceEpoch(epochMs).offsetFromUtc()) * 1000; }

}  // namespace

qint64 EpochMs(const QDateTime& time)
{
    if (time.timeSpec() != Qt::LocalTime || !time.isValid())
        return time.toMSecsSinceEpoch();
    thread_local Cached cached;
    const qint64 local = (time.date().toJulianDay() - kEpochJulianDay) * kDayMs + time.time().msecsSinceStartOfDay();
    const qint64 slot = FloorDiv(local, kSlotMs);
    if (slot != cached.slot) {
        const qint64 epochMs = time.toMSecsSinceEpoch();
        cached.slot = slot;
        cached.offsetMs = local - epochMs;
        cached.steady = OffsetMsAt(epochMs - kHourMs) == OffsetMsAt(epochMs + kHourMs);
    }
    // Near a change of the clock a local time may name two instants (the
    // hour set back), and only the QDateTime itself knows which it holds.
    return cached.steady ? local - cached.offsetMs : time.toMSecsSinceEpoch();
}

int LocalMsOfDay(qint64 epochMs)
{
    thread_local Cached cached;
    const qint64 slot = FloorDiv(epochMs, kSlotMs);
    if (slot != cached.slot) {
        cached.slot = slot;
        cached.offsetMs = OffsetMsAt(epochMs);
    }
    const qint64 local = epochMs + cached.offsetMs;
    return int(local - FloorDiv(local, kDayMs) * kDayMs);
}

}  // namespace logdoc
