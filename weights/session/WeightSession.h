#pragma once
// What the Weights window knows of the readings since it was opened: the
// latest with its status (judged where the format says nothing), the
// statistics since Reset, every reading for the plot and the saved file,
// and the rate.
#include "weights/session/ReadingHistory.h"
#include "weights/session/ReadingRate.h"
#include "weights/session/ReadingStatistics.h"
#include "weights/session/StabilityJudge.h"

#include <optional>

namespace weights {

class WeightSession {
public:
    void Take(const Reading& reading);

    const std::optional<Reading>& Latest() const { return latest_; }
    const ReadingStatus& LatestStatus() const { return latestStatus_; }
    // "12.345 kg, stable, net"; empty before the first reading.
    QString LatestText() const;

    StabilityJudge& Judge() { return judge_; }
    const ReadingStatistics& Statistics() const { return statistics_; }
    void ResetStatistics() { statistics_.Reset(); }
    const ReadingHistory& History() const { return history_; }
    const ReadingRate& Rate() const { return rate_; }

private:
    std::optional<Reading> latest_;
    ReadingStatus latestStatus_;
    StabilityJudge judge_;
    ReadingStatistics statistics_;
    ReadingHistory history_;
    ReadingRate rate_;
};

}  // namespace weights
