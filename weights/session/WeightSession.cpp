/*
 * Judges each reading first, then hands that one status to the statistics, the history and the
 * latest text, so all three agree.
 */
#include "weights/session/WeightSession.h"

namespace weights {

void WeightSession::Take(const Reading& reading)
{
    latestStatus_ = judge_.Judge(reading);
    statistics_.Add(reading, latestStatus_);
    history_.Append(reading, latestStatus_);
    rate_.Add(reading.arrival.toMSecsSinceEpoch());
    latest_ = reading;
}

QString WeightSession::LatestText() const
{
    return latest_ ? Describe(latest_->value, latest_->unit, latestStatus_) : QString();
}

}  // namespace weights
