#pragma once
// Statistics of the readings since Reset, for a repeatability check: count,
// minimum, maximum, mean and standard deviation, of all readings and of the
// stable ones alone. Mean and deviation are updated one reading at a time
// (Welford), which stays exact where a sum of squares loses every digit to
// cancellation (a 100 kg load read to the gram).
#include "weights/session/ReadingStatus.h"

#include <QString>
#include <optional>

namespace weights {

class RunningStatistics {
public:
    void Add(double value);
    qint64 Count() const { return count_; }
    double Min() const { return min_; }
    double Max() const { return max_; }
    double Mean() const { return mean_; }
    // The sample standard deviation (n - 1): none below two values.
    std::optional<double> Deviation() const;

private:
    qint64 count_ = 0;
    double min_ = 0;
    double max_ = 0;
    double mean_ = 0;
    double squares_ = 0;  // sum of squared distances from the mean
};

class ReadingStatistics {
public:
    // Counts a reading that has a value within range. A reading in another
    // unit than those before it begins the statistics afresh: kilograms and
    // pounds do not average.
    void Add(const Reading& reading, const ReadingStatus& status);
    void Reset();

    const RunningStatistics& All() const { return all_; }
    const RunningStatistics& Stable() const { return stable_; }
    const QString& Unit() const { return unit_; }
    // The most decimal places a counted reading had, to show the figures with.
    int Decimals() const { return decimals_; }

private:
    RunningStatistics all_;
    RunningStatistics stable_;
    QString unit_;
    int decimals_ = 0;
};

}  // namespace weights
