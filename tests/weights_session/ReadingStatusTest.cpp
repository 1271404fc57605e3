/*
 * Checks the two forms a ReadingStatus is turned into. Packing and unpacking must give back an
 * equal status for each combination of the fields, and Describe must name just the marks that say
 * something, after the value and unit.
 */
#include "weights/session/ReadingStatus.h"
#include "tests/weights_session/ReadingsFixture.h"

#include <gtest/gtest.h>

namespace weights {
namespace {

TEST(ReadingStatus, EveryCombinationPacksAndUnpacksAlike)
{
    int combinations = 0;
    for (int stability = 0; stability < 3; ++stability)
        for (bool judged : {false, true})
            for (int basis = 0; basis < 3; ++basis)
                for (std::optional<bool> zero : {std::optional<bool>(), std::optional<bool>(false), std::optional<bool>(true)})
                    for (int range = 0; range < 4; ++range)
                        for (bool busy : {false, true}) {
                            // zero has three states, so the packed form must keep "not said" apart
                            // from "not zero".
                            const ReadingStatus status{Stability(stability), judged, Basis(basis), zero, Range(range), busy};
                            ASSERT_EQ(ReadingStatus::Unpacked(status.Packed()), status);
                            ++combinations;
                        }
    // 432 in all; a loop that was cut short would otherwise pass unnoticed.
    EXPECT_EQ(combinations, 3 * 2 * 3 * 3 * 4 * 2);
}

TEST(ReadingStatus, DescribedAsTextWithTheMarksTheReadingHas)
{
    ReadingStatus stableNet{Stability::Stable, false, Basis::Net, std::nullopt, Range::Normal, false};
    ReadingStatus judgedZero{Stability::Motion, true, Basis::Gross, true, Range::Unknown, false};
    ReadingStatus overload{Stability::Unknown, false, Basis::Unknown, false, Range::Over, false};
    ReadingStatus busy;
    busy.busy = true;
    // Unknown fields, a normal range and a zero of false add no words. Without a value the unit is
    // dropped too, so the last case does not read "no weight kg".
    const struct {
        const char* value;
        const char* unit;
        ReadingStatus status;
        const char* expected;
    } cases[] = {
        {"12.345", "kg", stableNet, "12.345 kg, stable, net"},
        {"-0.000", "g", judgedZero, "-0.000 g, motion (judged), gross, zero"},
        {"9999", "lb", overload, "9999 lb, over range"},
        {"7", "", {}, "7"},
        {"", "kg", busy, "no weight, busy"},
    };
    for (const auto& c : cases) {
        // An empty text stands for a reading without a value.
        const std::optional<Decimal> value =
            *c.value ? std::optional<Decimal>(test::DecimalOf(c.value)) : std::nullopt;
        EXPECT_EQ(Describe(value, c.unit, c.status), c.expected);
    }
}

}  // namespace
}  // namespace weights
