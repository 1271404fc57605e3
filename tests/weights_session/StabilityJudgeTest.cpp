/*
 * Feeds readings at chosen times to a StabilityJudge and checks the status it gives each one. A
 * judgement depends on the readings before it, so the steps run in order and each case has a judge
 * of its own. Readings made without a stability are judged by the hold time, while one that brings
 * its own keeps it.
 */
#include "weights/session/StabilityJudge.h"
#include "tests/weights_session/ReadingsFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace weights {
namespace {

using test::ReadingOf;

struct Step {
    // Counted from the fixed instant of ReadingOf; only the differences between steps matter.
    qint64 ms;
    const char* value;
    Stability expected;
};

struct JudgeCase {
    const char* name;
    qint64 holdMs;
    std::vector<Step> steps;
};

TEST(StabilityJudge, StableOnceWithinOneStepOfTheLastDigitForTheHoldTime)
{
    const auto S = Stability::Stable;
    const auto M = Stability::Motion;
    // In the drifting case 5.2 is two steps from 5.0, so the wait begins again at 600, and 5.4
    // begins it once more at 1200. 1500 is then only 300 ms in, and 1700 reaches the hold of 500.
    const JudgeCase cases[] = {
        {"settles after the hold", 1000,
         {{0, "1.00", M}, {500, "1.00", M}, {999, "1.01", M}, {1000, "1.00", S}, {1500, "1.01", S}}},
        {"a change of two steps begins again", 1000,
         {{0, "1.00", M}, {1000, "1.00", S}, {1100, "1.02", M}, {2000, "1.02", M}, {2100, "1.02", S}}},
        {"drifting one step at a time is motion", 500,
         {{0, "5.0", M}, {300, "5.1", M}, {600, "5.2", M}, {900, "5.3", M}, {1200, "5.4", M}, {1500, "5.4", M},
          {1700, "5.4", S}}},
        {"a shorter hold", 200, {{0, "-0.5", M}, {200, "-0.5", S}}},
        {"the step follows the places sent", 1000, {{0, "100", M}, {600, "101", M}, {1000, "100", S}}},
    };
    for (const JudgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        StabilityJudge judge;
        judge.SetHoldMs(c.holdMs);
        for (const Step& step : c.steps) {
            const ReadingStatus status = judge.Judge(ReadingOf(step.value, step.ms));
            EXPECT_EQ(status.stability, step.expected) << "at " << step.ms << " ms";
            EXPECT_TRUE(status.judged);
        }
    }
}

TEST(StabilityJudge, WhatTheScaleSaysPassesThroughAndAnotherUnitBeginsAgain)
{
    StabilityJudge judge;
    Reading sent = ReadingOf("2.00", 0, Stability::Motion);
    sent.basis = Basis::Net;
    const ReadingStatus status = judge.Judge(sent);
    EXPECT_EQ(status.stability, Stability::Motion);
    // Not judged, because the scale itself said motion.
    EXPECT_FALSE(status.judged);
    EXPECT_EQ(status.basis, Basis::Net);
    EXPECT_EQ(judge.Judge(ReadingOf("", 0)).stability, Stability::Unknown);  // nothing to judge

    EXPECT_EQ(judge.Judge(ReadingOf("2.00", 0)).stability, Stability::Motion);
    EXPECT_EQ(judge.Judge(ReadingOf("2.00", 2000)).stability, Stability::Stable);
    // The same digits in another unit are another weight, so the 2100 ms already held do not
    // count.
    EXPECT_EQ(judge.Judge(ReadingOf("2.00", 2100, Stability::Unknown, "lb")).stability, Stability::Motion);
    judge.Reset();
    // 6900 ms after the last lb reading, longer than the 2000 ms that were enough above, so it is
    // Reset that makes this motion.
    EXPECT_EQ(judge.Judge(ReadingOf("2.00", 9000, Stability::Unknown, "lb")).stability, Stability::Motion);
}

}  // namespace
}  // namespace weights
