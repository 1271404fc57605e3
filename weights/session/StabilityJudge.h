#pragma once
// Stability for formats that do not tell it: a reading is judged stable
// once the readings have stayed within one step of the last digit for a
// settable time, and in motion before that. Readings whose format tells
// their stability pass through as the scale said.
#include "weights/session/ReadingStatus.h"

namespace weights {

class StabilityJudge {
public:
    static constexpr qint64 kDefaultHoldMs = 1000;

    void SetHoldMs(qint64 holdMs) { holdMs_ = holdMs; }
    qint64 HoldMs() const { return holdMs_; }

    // The reading's status, judged where it has a value but no stability.
    ReadingStatus Judge(const Reading& reading);
    void Reset();

private:
    qint64 holdMs_ = kDefaultHoldMs;
    bool running_ = false;  // a run of readings within one step is under way
    qint64 runStartMs_ = 0;
    double runMin_ = 0;
    double runMax_ = 0;
    QString runUnit_;
};

}  // namespace weights
