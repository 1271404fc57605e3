#include "weights/session/ReadingRate.h"

namespace weights {
namespace {

// However fast readings come, the window keeps no more than this many.
constexpr std::size_t kMaxKept = 4096;

}  // namespace

void ReadingRate::Add(qint64 arrivalMs)
{
    arrivals_.push_back(arrivalMs);
    while (arrivals_.size() > kMaxKept || arrivals_.front() < arrivalMs - kWindowMs)
        arrivals_.pop_front();
}

double ReadingRate::PerSecond(qint64 nowMs) const
{
    if (arrivals_.size() < 2 || nowMs - arrivals_.back() > kWindowMs)
        return 0;
    const qint64 span = arrivals_.back() - arrivals_.front();
    return span > 0 ? double(arrivals_.size() - 1) * 1000.0 / double(span) : 0;
}

}  // namespace weights
