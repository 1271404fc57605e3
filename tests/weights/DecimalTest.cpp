// Numbers kept as sent: sign, digits and places exactly, shown without
// padding.
#include "weights/Decimal.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace weights;

namespace {

// Parses each string in a table and compares the outcome with the expected text and double, or
// expects no value where the text is null. The text drops a plus sign, leading zeros and inner
// blanks but keeps trailing zeros, so "0012.30" gives "12.30". That text is then parsed again and
// must give an equal Decimal.
struct DecimalCase {
    const char* sent;
    const char* text;  // nullptr: not a number
    double value = 0;
};

const DecimalCase kDecimals[] = {
    {"0012.30", "12.30", 12.3},
    {"+0012.34", "12.34", 12.34},
    {"-0.000", "-0.000", -0.0},
    {"-  12.5", "-12.5", -12.5},
    {".5", "0.5", 0.5},
    {"12.", "12", 12},
    {"000000", "0", 0},
    {"-0.0012", "-0.0012", -0.0012},
    {"999999999999999999", "999999999999999999", 999999999999999999.0},
    {"0.00000000000000001", "0.00000000000000001", 1e-17},
    {"1234567890123456789", nullptr},  // 19 digits
    {"", nullptr},
    {"+", nullptr},
    {".", nullptr},
    {"1.2.3", nullptr},
    {" 12", nullptr},
    {"12 ", nullptr},
    {"1 2", nullptr},
    {"--1", nullptr},
    {"1e3", nullptr},
};

void PrintTo(const DecimalCase& c, std::ostream* os)
{
    *os << '"' << c.sent << '"';
}

class Decimals : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(Decimals, ParseAndShowAsSent)
{
    const DecimalCase& c = GetParam();
    const auto d = Decimal::Parse(c.sent);
    ASSERT_EQ(d.has_value(), c.text != nullptr) << c.sent;
    if (!d)
        return;
    EXPECT_EQ(d->Text(), QString::fromLatin1(c.text));
    EXPECT_DOUBLE_EQ(d->ToDouble(), c.value);
    // Needed because -0.0 and 0.0 compare equal above: "-0.000" must keep its sign even at zero.
    EXPECT_EQ(std::signbit(d->ToDouble()), c.sent[0] == '-');
    EXPECT_EQ(Decimal::Parse(d->Text().toLatin1()), d) << "its text reads back as the same number";
}

INSTANTIATE_TEST_SUITE_P(Table, Decimals, ::testing::ValuesIn(kDecimals));

}  // namespace
