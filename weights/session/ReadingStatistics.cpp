/*
 * Filters readings down to those with a usable weight and feeds them to one running summary for
 * all and one for the stable, both updated in constant space.
 */
#include "weights/session/ReadingStatistics.h"

#include <algorithm>
#include <cmath>

namespace weights {

void RunningStatistics::Add(double value)
{
    ++count_;
    min_ = count_ == 1 ? value : std::min(min_, value);
    max_ = count_ == 1 ? value : std::max(max_, value);
    // The distance is taken from the mean before and after the update. For 10 then 12: delta is 2,
    // the mean becomes 11, squares_ grows by 2 * 1, and Deviation gives sqrt(2 / 1), about 1.41.
    const double delta = value - mean_;
    mean_ += delta / double(count_);
    squares_ += delta * (value - mean_);
}

std::optional<double> RunningStatistics::Deviation() const
{
    if (count_ < 2)
        return std::nullopt;
    return std::sqrt(std::max(0.0, squares_ / double(count_ - 1)));
}

void ReadingStatistics::Add(const Reading& reading, const ReadingStatus& status)
{
    if (!reading.value || status.range == Range::Over || status.range == Range::Under)
        return;
    if (all_.Count() > 0 && reading.unit != unit_)
        Reset();
    unit_ = reading.unit;
    decimals_ = std::max(decimals_, reading.value->decimals);
    const double value = reading.value->ToDouble();
    all_.Add(value);
    if (status.stability == Stability::Stable)
        stable_.Add(value);
}

void ReadingStatistics::Reset() { *this = ReadingStatistics(); }

}  // namespace weights
