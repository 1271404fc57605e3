#include "terminal/LocalTime.h"

#include <limits>

namespace terminal {
namespace {

constexpr qint64 kDayMs = 24 * 3600 * 1000;
constexpr qint64 kSlotMs = 15 * 60 * 1000;
constexpr qint64 kEpochJulianDay = 2440588;  // 1970-01-01

qint64 FloorDiv(qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The offset found for the latest quarter hour asked about. In the hour a
// clock is set back, a local time names two instants; the one found first
// is used for the quarter hour.
struct Cached {
    qint64 slot = std::numeric_limits<qint64>::min();
    qint64 offsetMs = 0;
};

}  // namespace

qint64 EpochMs(const QDateTime& time)
{
    if (time.timeSpec() != Qt::LocalTime || !time.isValid())
        return time.toMSecsSinceEpoch();
    thread_local Cached cached;
    const qint64 local = (time.date().toJulianDay() - kEpochJulianDay) * kDayMs + time.time().msecsSinceStartOfDay();
    const qint64 slot = FloorDiv(local, kSlotMs);
    if (slot != cached.slot) {
        cached.slot = slot;
        cached.offsetMs = local - time.toMSecsSinceEpoch();
    }
    return local - cached.offsetMs;
}

int LocalMsOfDay(qint64 epochMs)
{
    thread_local Cached cached;
    const qint64 slot = FloorDiv(epochMs, kSlotMs);
    if (slot != cached.slot) {
        cached.slot = slot;
        cached.offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(epochMs).offsetFromUtc()) * 1000;
    }
    const qint64 local = epochMs + cached.offsetMs;
    return int(local - FloorDiv(local, kDayMs) * kDayMs);
}

}  // namespace terminal
