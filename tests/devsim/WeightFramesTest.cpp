// The frames the simulated scales send, written out by hand from the
// formats' descriptions.
#include "tools/devsim/WeightFrames.h"

#include <gtest/gtest.h>

namespace {

using devsim::FrameFormat;
using devsim::Weighing;
using devsim::WeightRange;

Weighing Weight(long long counts, int decimals, const char* unit, bool stable = true, long long tare = 0,
                WeightRange range = WeightRange::Normal)
{
    Weighing w;
    w.counts = counts;
    w.decimals = decimals;
    w.unit = unit;
    w.stable = stable;
    w.tare = tare;
    w.range = range;
    return w;
}

struct Case {
    const char* name;
    FrameFormat format;
    Weighing weighing;
    devsim::FrameOptions options;
    QByteArray frame;
};

// Named in the test list by its name alone.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Status word A: 0x20 | 0x08 (increment x1) | 2 + decimals. B: 0x20 | net
// 0x01 | minus 0x02 | out of range 0x04 | motion 0x08 | kg 0x10. C: 0x20 |
// unit (g 1, t 2, oz 3).
// Checksum of 02 2C 30 20 "001234" "000000" 0D: the low seven bits sum to
// 725 = 5 * 128 + 85, and 128 - 85 = 43 ('+').
const Case kCases[] = {
    {"StatusWordStable", FrameFormat::StatusWord, Weight(1234, 2, "kg"), {}, "\x02,0 001234000000\r"},
    {"StatusWordWithChecksum", FrameFormat::StatusWord, Weight(1234, 2, "kg"), {true, false},
     "\x02,0 001234000000\r+"},
    {"StatusWordBadChecksum", FrameFormat::StatusWord, Weight(1234, 2, "kg"), {true, true},
     "\x02,0 001234000000\r,"},
    {"StatusWordNetNegativeMotionGrams", FrameFormat::StatusWord, Weight(-50, 1, "g", false, 100), {},
     "\x02+;!000050000100\r"},
    {"StatusWordPoundsOverNoDecimals", FrameFormat::StatusWord,
     Weight(1000001, 0, "lb", true, 0, WeightRange::Over), {}, "\x02*$ 000001000000\r"},
    {"StatusWordShortTonnes", FrameFormat::StatusWordShort, Weight(25, 3, "t"), {}, "\x02-0\"000025\r"},
    {"CommaStable", FrameFormat::CommaStatus, Weight(1234, 2, "kg"), {}, "ST,GS,+0012.34kg\r\n"},
    {"CommaMotionNetNegative", FrameFormat::CommaStatus, Weight(-50, 2, "kg", false, 100), {},
     "US,NT,-0000.50kg\r\n"},
    {"CommaOverload", FrameFormat::CommaStatus, Weight(123456, 1, "lb", true, 0, WeightRange::Over), {},
     "OL,GS,+12345.6lb\r\n"},
    {"CommaNoDecimals", FrameFormat::CommaStatus, Weight(42, 0, "pcs"), {}, "ST,GS,+0000042pcs\r\n"},
    {"BalanceStable", FrameFormat::BalanceReply, Weight(10000, 2, "g"), {}, "S S     100.00 g\r\n"},
    {"BalanceDynamicNegative", FrameFormat::BalanceReply, Weight(-5, 3, "kg", false), {}, "S D     -0.005 kg\r\n"},
    {"BalanceOverload", FrameFormat::BalanceReply, Weight(1, 2, "g", true, 0, WeightRange::Over), {}, "S +\r\n"},
    {"BalanceUnderload", FrameFormat::BalanceReply, Weight(-1, 2, "g", true, 0, WeightRange::Under), {}, "S -\r\n"},
    {"PlainNegative", FrameFormat::PlainNumber, Weight(-1234, 2, "kg"), {}, "-12.34 kg\r\n"},
    {"PlainSmall", FrameFormat::PlainNumber, Weight(7, 3, "oz"), {}, "0.007 oz\r\n"},
};

class FrameCase : public ::testing::TestWithParam<Case> {};

TEST_P(FrameCase, IsWrittenAsTheFormatSays)
{
    const Case& c = GetParam();
    EXPECT_EQ(devsim::EncodeFrame(c.format, c.weighing, c.options), c.frame);
}

INSTANTIATE_TEST_SUITE_P(HandWritten, FrameCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
