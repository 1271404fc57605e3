/*
 * Checks the history of readings against plain copies of what was put into it. Stream builds a
 * history of thousands of readings from a seeded generator and can fill a vector with the same
 * readings on the way. The tests then compare what the history gives back, its columns and its
 * nearest reading with that vector or with a linear search through it. Two smaller tests use
 * hand-picked readings, one for a clock that goes back and one for memory use.
 */
#include "weights/session/ReadingHistory.h"
#include "tests/weights_session/ReadingsFixture.h"

#include <gtest/gtest.h>
#include <QRandomGenerator>
#include <algorithm>

namespace weights {
namespace {

using test::ReadingOf;

// What a brute-force search needs of a reading sent.
struct Sent {
    // Milliseconds since the epoch, the same scale as KeptReading::epochMs, so the two can be
    // compared directly.
    qint64 ms;
    std::optional<double> value;
};

// A stream of `count` readings, 100 ms apart, with a load placed now and then,
// some readings without a weight and some pauses.
ReadingHistory Stream(qsizetype count, quint32 seed, std::vector<Reading>* kept = nullptr,
                      std::vector<Sent>* sent = nullptr)
{
    // The data follow from the seed and the order of the draws below: one more draw anywhere
    // changes each reading after it.
    QRandomGenerator random(seed);
    ReadingHistory history;
    qint64 ms = 0;
    int load = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // About one reading in twenty comes after a pause of 0 to 59999 ms instead of 100 ms. Time
        // can stand still but does not go back, so the history has no arrival to correct and its
        // times must equal those sent.
        ms += random.bounded(20) == 0 ? random.bounded(60000) : 100;
        if (random.bounded(50) == 0)
            load = random.bounded(-500, 20000);
        const bool none = random.bounded(40) == 0;
        // Weights are counted in hundredths, with up to two hundredths of noise around the load: a
        // load of 1234 shows as 12.32 to 12.36, since the upper bound of bounded() is left out.
        const int shown = load + random.bounded(-2, 3);
        Reading reading = ReadingOf(none ? QString() : QString::number(shown / 100.0, 'f', 2), ms,
                                    Stability(random.bounded(3)), random.bounded(2) ? "kg" : "lb");
        // A reading without a weight is marked busy, which ties the status to the value and lets a
        // test notice when the two come from different readings.
        const ReadingStatus status{reading.stability, bool(random.bounded(2)), Basis(random.bounded(3)), std::nullopt,
                                   Range(random.bounded(4)), none};
        history.Append(reading, status);
        if (kept)
            kept->push_back(reading);
        if (sent)
            sent->push_back({reading.arrival.toMSecsSinceEpoch(),
                             reading.value ? std::optional<double>(reading.value->ToDouble()) : std::nullopt});
    }
    return history;
}

// Values, units, frames and times must come back exactly, so they are compared with the readings
// themselves and not with rounded numbers.
TEST(ReadingHistory, GivesBackEveryReadingAsItCame)
{
    std::vector<Reading> sent;
    const ReadingHistory history = Stream(3000, 7, &sent);
    ASSERT_EQ(history.Count(), 3000);
    for (qsizetype i = 0; i < history.Count(); ++i) {
        const KeptReading kept = history.At(i);
        const Reading& reading = sent[std::size_t(i)];
        ASSERT_EQ(kept.epochMs, reading.arrival.toMSecsSinceEpoch()) << i;
        ASSERT_EQ(kept.value, reading.value) << i;
        ASSERT_EQ(kept.unit, reading.unit) << i;
        ASSERT_EQ(kept.frame, reading.frame) << i;
        // Stream sets busy just where it leaves the value out, so this shows that the status
        // stayed with its own reading.
        ASSERT_EQ(kept.status.busy, !reading.value.has_value()) << i;
    }
    EXPECT_EQ(history.FirstMs(), sent.front().arrival.toMSecsSinceEpoch());
    EXPECT_EQ(history.LastMs(), sent.back().arrival.toMSecsSinceEpoch());
}

TEST(ReadingHistory, AClockSetBackKeepsTheOrder)
{
    ReadingHistory history;
    history.Append(ReadingOf("1", 5000), {});
    // The arrival at 1000 lies before the one at 5000, so it is kept at 5000. Its value stays as
    // sent.
    history.Append(ReadingOf("2", 1000), {});
    history.Append(ReadingOf("3", 6000), {});
    EXPECT_EQ(history.At(1).epochMs, history.At(0).epochMs);
    EXPECT_EQ(history.At(1).value, test::DecimalOf("2"));
    // 6000 - 5000: the reading held at 5000 does not shift the ones after it.
    EXPECT_EQ(history.At(2).epochMs - history.At(0).epochMs, 1000);
}

TEST(ReadingHistory, ColumnsHoldTheExtremesOfTheirReadings)
{
    std::vector<Sent> sent;
    const ReadingHistory history = Stream(20000, 11, nullptr, &sent);
    const qint64 first = history.FirstMs();
    const qint64 last = history.LastMs();
    const struct {
        // The span takes in `from` and leaves out `to`, hence last + 1 wherever the last reading
        // has to count.
        qint64 from, to;
        int columns;
    } views[] = {
        {first, last + 1, 800},                       // the whole session, blocks within a column
        {last - 60000, last + 1, 640},                // the last minute, single readings
        {first + 12345, first + 12345 + 300000, 7},   // a span inside
        {last + 1, last + 100000, 100},               // after the end: nothing
        {first, last + 1, 1},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(testing::Message() << view.from - first << ".." << view.to - first << " in " << view.columns);
        std::vector<ColumnRange> expected(std::size_t(view.columns));
        for (const Sent& reading : sent) {
            if (!reading.value || reading.ms < view.from || reading.ms >= view.to)
                continue;
            // With 7 columns over 300000 ms, a reading 100000 ms into the view gives 100000 * 7 /
            // 300000 = 2.33, so column 2. Because ms is below `to`, the index stays below the
            // number of columns.
            ColumnRange& range =
                expected[std::size_t(double(reading.ms - view.from) * view.columns / double(view.to - view.from))];
            const double value = *reading.value;
            // The first value in a column sets both ends; comparing it with the initial min and
            // max could let a number in that no reading had.
            range.min = range.any ? std::min(range.min, value) : value;
            range.max = range.any ? std::max(range.max, value) : value;
            range.any = true;
        }
        const std::vector<ColumnRange> columns = history.Columns(view.from, view.to, view.columns);
        // The view after the end must still give its 100 columns, each without a value.
        ASSERT_EQ(columns.size(), expected.size());
        for (std::size_t c = 0; c < columns.size(); ++c) {
            ASSERT_EQ(columns[c].any, expected[c].any) << "column " << c;
            // min and max are compared only where a reading fell into the column.
            if (expected[c].any) {
                ASSERT_DOUBLE_EQ(columns[c].min, expected[c].min) << "column " << c;
                ASSERT_DOUBLE_EQ(columns[c].max, expected[c].max) << "column " << c;
            }
        }
    }
}

TEST(ReadingHistory, NearestIsTheClosestReadingWithAWeightInTheView)
{
    std::vector<Sent> sent;
    const ReadingHistory history = Stream(5000, 3, nullptr, &sent);
    const qint64 first = history.FirstMs();
    const qint64 last = history.LastMs();
    QRandomGenerator random(5);
    for (int probe = 0; probe < 300; ++probe) {
        const qint64 from = first + random.bounded(qint64(last - first));
        // At least one millisecond wide and at most an hour, so the view is not empty, though it
        // may hold no reading or reach past the end.
        const qint64 to = from + 1 + random.bounded(qint64(3600000));
        // The point asked for lies from 5 s before the view to almost 5 s after it, so a closer
        // reading outside the view has to be passed over.
        const qint64 ms = from - 5000 + random.bounded(qint64(to - from + 10000));
        std::optional<qint64> bestDistance;
        for (const Sent& reading : sent) {
            if (reading.value && reading.ms >= from && reading.ms < to &&
                (!bestDistance || std::abs(reading.ms - ms) < *bestDistance))
                bestDistance = std::abs(reading.ms - ms);
        }
        const std::optional<qsizetype> nearest = history.Nearest(ms, from, to);
        ASSERT_EQ(nearest.has_value(), bestDistance.has_value()) << probe;
        if (nearest) {
            ASSERT_TRUE(history.At(*nearest).value.has_value());
            // Distances are compared and not indexes, since two readings can be equally far from
            // the point.
            ASSERT_EQ(std::abs(history.At(*nearest).epochMs - ms), *bestDistance) << probe;
        }
    }
}

TEST(ReadingHistory, RepeatedFramesAreKeptOnceAndClearGivesTheMemoryBack)
{
    ReadingHistory history;
    // What an empty history takes is subtracted below, so that only the growth is measured.
    const qint64 empty = history.MemoryBytes();
    const Reading readings[] = {ReadingOf("12.51", 0), ReadingOf("12.50", 0)};
    for (int i = 0; i < 50000; ++i)
        history.Append(readings[i % 2], {});
    // Two frames and one unit kept, so the readings stay under 32 bytes each.
    EXPECT_LT(history.MemoryBytes() - empty, 50000 * 32);
    // 49999 is odd, so the last reading appended was the second of the pair.
    EXPECT_EQ(history.At(49999).frame, "12.50kg\r\n");
    history.Clear();
    EXPECT_EQ(history.Count(), 0);
    EXPECT_LE(history.MemoryBytes(), empty);
}

}  // namespace
}  // namespace weights
