#include "weights/session/ReadingRate.h"

#include <gtest/gtest.h>

namespace weights {
namespace {

TEST(ReadingRate, FromTheArrivalsOfTheLastSecondsAndNoneOnceTheyStop)
{
    ReadingRate rate;
    EXPECT_EQ(rate.PerSecond(0), 0);
    // Ten a second, handed over in bursts as the port's handler reads them.
    for (qint64 ms = 0; ms < 20000; ms += 100)
        rate.Add(ms);
    EXPECT_DOUBLE_EQ(rate.PerSecond(20000), 10.0);
    for (qint64 ms = 20000; ms < 30000; ms += 500)
        rate.Add(ms);
    EXPECT_DOUBLE_EQ(rate.PerSecond(30000), 2.0);
    EXPECT_DOUBLE_EQ(rate.PerSecond(29500 + ReadingRate::kWindowMs), 2.0);
    EXPECT_EQ(rate.PerSecond(29501 + ReadingRate::kWindowMs), 0);
    rate.Reset();
    rate.Add(40000);
    EXPECT_EQ(rate.PerSecond(40000), 0);
}

}  // namespace
}  // namespace weights
