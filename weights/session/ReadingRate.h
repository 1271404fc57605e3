#pragma once
// Readings per second, from the arrival times of the last few seconds: the
// port hands readings over in bursts, so counting what was handed over in a
// second would jump between none and many.
#include <QtGlobal>
#include <deque>

namespace weights {

class ReadingRate {
public:
    static constexpr qint64 kWindowMs = 5000;

    void Add(qint64 arrivalMs);
    // The rate at `nowMs`: none once no reading came for a window's time.
    double PerSecond(qint64 nowMs) const;
    void Reset() { arrivals_.clear(); }

private:
    std::deque<qint64> arrivals_;  // of the last window, oldest first
};

}  // namespace weights
