/*
 * Follows a run of readings whose whole spread fits one step of the last digit and calls the scale
 * stable once that run has lasted holdMs_.
 */
#include "weights/session/StabilityJudge.h"

#include <algorithm>
#include <cmath>

namespace weights {

ReadingStatus StabilityJudge::Judge(const Reading& reading)
{
    if (reading.stability != Stability::Unknown || !reading.value)
        return ReadingStatus::Of(reading, reading.stability, false);

    const double value = reading.value->ToDouble();
    const qint64 ms = reading.arrival.toMSecsSinceEpoch();
    // One step of the last digit, with room for the binary form of a
    // decimal ("0.1" is not exact).
    const double step = std::pow(10.0, -reading.value->decimals) * (1 + 1e-9);
    const double low = std::min(runMin_, value);
    const double high = std::max(runMax_, value);
    // The spread covers the whole run, so slow creep ends it too: at one decimal, 10.1 and 10.2
    // share a run, then 10.0 makes it 0.2 and starts a new one. A clock set back before the start
    // does the same.
    if (running_ && reading.unit == runUnit_ && high - low <= step && ms >= runStartMs_) {
        runMin_ = low;
        runMax_ = high;
    } else {
        running_ = true;
        runStartMs_ = ms;
        runMin_ = runMax_ = value;
        runUnit_ = reading.unit;
    }
    const bool settled = ms - runStartMs_ >= holdMs_;
    return ReadingStatus::Of(reading, settled ? Stability::Stable : Stability::Motion, true);
}

void StabilityJudge::Reset() { running_ = false; }

}  // namespace weights
