/*
 * Checks the running statistics kept over a session: one set for all readings that carry a usable
 * weight and one for the stable ones among them. Readings go in one by one through Add, together
 * with the status that decides where they count. A change of unit or a Reset empties both sets.
 */
#include "weights/session/ReadingStatistics.h"
#include "tests/weights_session/ReadingsFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace weights {
namespace {

using test::ReadingOf;

struct StatisticsCase {
    const char* name;
    std::vector<const char*> values;
    qint64 count;
    double min, max, mean;
    // Empty where no deviation can be given, as with a single reading.
    std::optional<double> deviation;
    // Allowed error of the deviation alone; the mean has its own limit below.
    double tolerance;
};

TEST(Statistics, CountsMinMaxMeanAndSampleDeviation)
{
    // The deviation is that of a sample, dividing by one less than the count: -2, 0 and 2 give (4
    // + 0 + 4) / 2 = 4 and so 2, where dividing by 3 would give about 1.63.
    const StatisticsCase cases[] = {
        {"one reading has no deviation", {"5.00"}, 1, 5, 5, 5, std::nullopt, 0},
        {"ten placements of one load", {"100.01", "100.00", "99.99", "100.02", "100.00", "100.01", "99.98", "100.00",
                                        "100.01", "99.99"}, 10, 99.98, 100.02, 100.001, 0.011972, 1e-6},
        {"signs", {"-2", "0", "2"}, 3, -2, 2, 0, 2, 1e-12},
        // A sum of squares would lose every digit of the spread here.
        {"large load, tiny spread", {"100000000.001", "100000000.002", "100000000.003"}, 3, 100000000.001,
         100000000.003, 100000000.002, 0.001, 1e-6},
    };
    for (const StatisticsCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingStatistics statistics;
        for (const char* value : c.values)
            statistics.Add(ReadingOf(value, 0), {});
        const RunningStatistics& all = statistics.All();
        EXPECT_EQ(all.Count(), c.count);
        EXPECT_DOUBLE_EQ(all.Min(), c.min);
        EXPECT_DOUBLE_EQ(all.Max(), c.max);
        // The allowed error grows with the mean, and the 1.0 keeps it from shrinking to nothing
        // for a mean of 0.
        EXPECT_NEAR(all.Mean(), c.mean, 1e-9 * std::max(1.0, std::abs(c.mean)));
        // An ASSERT, so that the deviation is not read below when only the expected one is there.
        ASSERT_EQ(all.Deviation().has_value(), c.deviation.has_value());
        if (c.deviation) {
            EXPECT_NEAR(*all.Deviation(), *c.deviation, c.tolerance);
        }
    }
}

TEST(Statistics, StableAloneLeaveOutMotionAndReadingsWithoutAWeight)
{
    ReadingStatistics statistics;
    ReadingStatus stable;
    stable.stability = Stability::Stable;
    // Stable as well, so its range is the one thing that can keep it out.
    ReadingStatus over = stable;
    over.range = Range::Over;
    statistics.Add(ReadingOf("1.0", 0), stable);
    statistics.Add(ReadingOf("3.0", 0), stable);
    statistics.Add(ReadingOf("9.5", 0), {});              // in motion
    statistics.Add(ReadingOf("99.9", 0), over);           // overloaded: its digits mean nothing
    statistics.Add(ReadingOf("", 0), stable);             // a status-only answer
    // 1.0, 3.0 and 9.5. The overloaded reading is missing here too and not just among the stable
    // ones, which is why the maximum is 9.5.
    EXPECT_EQ(statistics.All().Count(), 3);
    EXPECT_DOUBLE_EQ(statistics.All().Max(), 9.5);
    EXPECT_EQ(statistics.Stable().Count(), 2);
    EXPECT_DOUBLE_EQ(statistics.Stable().Mean(), 2.0);
    EXPECT_EQ(statistics.Decimals(), 1);
}

TEST(Statistics, AnotherUnitOrResetBeginsAfresh)
{
    ReadingStatistics statistics;
    statistics.Add(ReadingOf("1.000", 0, Stability::Unknown, "kg"), {});
    statistics.Add(ReadingOf("2.000", 0, Stability::Unknown, "kg"), {});
    statistics.Add(ReadingOf("4.4", 0, Stability::Unknown, "lb"), {});
    // The two kg readings are gone, since a mean across units would say nothing.
    EXPECT_EQ(statistics.All().Count(), 1);
    EXPECT_EQ(statistics.Unit(), "lb");
    EXPECT_DOUBLE_EQ(statistics.All().Mean(), 4.4);
    // The three places of the kg readings went with them.
    EXPECT_EQ(statistics.Decimals(), 1);

    statistics.Reset();
    EXPECT_EQ(statistics.All().Count(), 0);
    EXPECT_EQ(statistics.Stable().Count(), 0);
    statistics.Add(ReadingOf("7", 0), {});
    EXPECT_DOUBLE_EQ(statistics.All().Min(), 7);
    // ReadingOf uses kg unless told otherwise; the lb from before the reset must not linger.
    EXPECT_EQ(statistics.Unit(), "kg");
}

}  // namespace
}  // namespace weights
