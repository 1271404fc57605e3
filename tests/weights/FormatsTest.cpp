// Each format read from frames as their manuals show them: the value as
// sent, the unit, and what the frame says of the scale's state.
#include "weights/Formats.h"

#include <gtest/gtest.h>

using namespace weights;

namespace {

struct FrameCase {
    FormatId format;
    QByteArray frame;
    ParseResult result;
    const char* value = "";  // Decimal::Text(), "" for none
    const char* unit = "";
    Stability stability = Stability::Unknown;
    Basis basis = Basis::Unknown;
    Range range = Range::Unknown;
    const char* tare = "";
    bool busy = false;
};

QString TextOf(const std::optional<Decimal>& d)
{
    return d ? d->Text() : QString();
}

constexpr auto SW = FormatId::StatusWord;
constexpr auto CS = FormatId::CommaStatus;
constexpr auto BR = FormatId::BalanceReply;
constexpr auto PN = FormatId::PlainNumber;
constexpr auto Ok = ParseResult::Ok;
constexpr auto Structure = ParseResult::BadStructure;
constexpr auto Checksum = ParseResult::BadChecksum;
constexpr auto Stable = Stability::Stable;
constexpr auto Motion = Stability::Motion;
constexpr auto Gross = Basis::Gross;
constexpr auto Net = Basis::Net;
constexpr auto Normal = Range::Normal;

const FrameCase kFrames[] = {
    // Status-word frames. Status word A '4': two decimals; B '0': gross, kg,
    // stable; B ';': net, negative, motion; B '4': out of range.
    {SW, "\x02" "40 001234000000\r", Ok, "12.34", "kg", Stable, Gross, Normal, "0.00"},
    {SW, "\x02" "40 001234000000\r#", Ok, "12.34", "kg", Stable, Gross, Normal, "0.00"},
    {SW, "\x02" "40 001234000000\r$", Checksum},
    {SW, "\x02" "4; 001234000250\r\x11", Ok, "-12.34", "kg", Motion, Net, Normal, "2.50"},
    {SW, "\x02" "40 001234\rC", Ok, "12.34", "kg", Stable, Gross, Normal},
    {SW, "\x02" "40 001234\r", Ok, "12.34", "kg", Stable, Gross, Normal},
    {SW, "\x02" "44 999999\r\x13", Ok, "9999.99", "kg", Stable, Gross, Range::Over},
    {SW, "\x02" "46 000100\r", Ok, "-1.00", "kg", Stable, Gross, Range::Under},
    // No point ('"'), tens ('!'), hundreds (' ') and three decimals ('5');
    // B ' ': pounds; C '!': grams; leading zeros sent as blanks.
    {SW, "\x02\"0 000125000000\r7", Ok, "125", "kg", Stable, Gross, Normal, "0"},
    {SW, "\x02!  000125\r", Ok, "1250", "lb", Stable, Gross, Normal},
    {SW, "\x02  ! 00125\r", Ok, "12500", "g", Stable, Gross, Normal},
    {SW, "\x02" "50\"  1250\r", Ok, "1.250", "t", Stable, Gross, Normal},
    {SW, "\x02\xB4\xB0\xA0" "001234\r", Ok, "12.34", "kg", Stable, Gross, Normal},  // parity bits set
    {SW, "\x02" "40 0012 4000000\r", Structure},  // a blank after a digit
    {SW, "\x02" "40       000000\r", Structure},  // no weight digits
    {SW, "\x02" "40 00123\r", Structure},         // five digits
    {SW, "\x02" "40\n001234\r", Structure},       // a control byte for a status word
    {SW, "40 001234000000\r", Structure},         // no STX

    // Comma status lines: two headers or one, blanks inside the number.
    {CS, "ST,GS,+0012.34kg\r\n", Ok, "12.34", "kg", Stable, Gross, Normal},
    {CS, "US,NT,-0000.56kg\r\n", Ok, "-0.56", "kg", Motion, Net, Normal},
    {CS, "ST,NT,-  12.340 lb\r\n", Ok, "-12.340", "lb", Stable, Net, Normal},
    {CS, "OL,GS,+9999999kg\r\n", Ok, "9999999", "kg", Stability::Unknown, Gross, Range::Over},
    {CS, "OL,GS,       kg\r\n", Ok, "", "kg", Stability::Unknown, Gross, Range::Over},
    {CS, "ST,+00123.45  g\r\n", Ok, "123.45", "g", Stable, Basis::Unknown, Normal},
    {CS, "QT,+0000012 pcs\r\n", Ok, "12", "pcs", Stable, Basis::Unknown, Normal},
    {CS, "ST,GS,+0.500 t\r", Ok, "0.500", "t", Stable, Gross, Normal},
    {CS, "US,GS,+  1.25oz\n", Ok, "1.25", "oz", Motion, Gross, Normal},
    {CS, "QT,+00012345 PC\r\n", Ok, "12345", "PC", Stable, Basis::Unknown, Normal},
    {CS, "ST,+00123.4  %\r\n", Ok, "123.4", "%", Stable, Basis::Unknown, Normal},
    {CS, "ST,GS,     0.0,kg\r\n", Ok, "0.0", "kg", Stable, Gross, Normal},
    {CS, "US,NT,-  12.340,lb\r\n", Ok, "-12.340", "lb", Motion, Net, Normal},
    {CS, "UL,GS,   -10.0,kg\r\n", Ok, "-10.0", "kg", Stability::Unknown, Gross, Range::Under},
    {CS, "OL,GS,-            \r\n", Ok, "", "", Stability::Unknown, Gross, Range::Under},
    {CS, "OL,+999999.9 g\r\n", Ok, "999999.9", "g", Stability::Unknown, Basis::Unknown, Range::Over},
    {CS, "ST,GS,+0012.34kg", Structure},   // no end
    {CS, "ST,TR,+012.3456  kg\r\n", Structure},  // a tare line: no weight
    {CS, "XX,GS,+0012.34kg\r\n", Structure},
    {CS, "ST,TR,+0012.34kg\r\n", Structure},
    {CS, "ST,GS,+00a2.34kg\r\n", Structure},
    {CS, "US,GS,       kg\r\n", Structure},  // no number and no overload
    {CS, "ST,GS,+0012.34k1\r\n", Structure},

    // Balance replies: stable, dynamic, status only.
    {BR, "S S     100.00 g\r\n", Ok, "100.00", "g", Stable, Basis::Unknown, Normal},
    {BR, "S D     129.07 g\r\n", Ok, "129.07", "g", Motion, Basis::Unknown, Normal},
    {BR, "S S    -0.0012 kg\r\n", Ok, "-0.0012", "kg", Stable, Basis::Unknown, Normal},
    {BR, "S S   -  12.5 lb\r\n", Ok, "-12.5", "lb", Stable, Basis::Unknown, Normal},
    {BR, "S I\r\n", Ok, "", "", Stability::Unknown, Basis::Unknown, Range::Unknown, "", true},
    {BR, "S +\r\n", Ok, "", "", Stability::Unknown, Basis::Unknown, Range::Over},
    {BR, "S -\r\n", Ok, "", "", Stability::Unknown, Basis::Unknown, Range::Under},
    {BR, "S I  12.5 g\r\n", Structure},
    {BR, "S S     100.00\r\n", Structure},  // no unit
    {BR, "S X     100.00 g\r\n", Structure},
    {BR, "SS     100.00 g\r\n", Structure},
    {BR, "ES\r\n", Structure},

    // Plain number lines.
    {PN, "   12.345 kg\r\n", Ok, "12.345", "kg"},
    {PN, "+001.250\r", Ok, "1.250", ""},
    {PN, "G    -0.50 lb\r\n", Ok, "-0.50", "lb", Stability::Unknown, Gross},
    {PN, "NT   5.00 kg ?\r\n", Ok, "5.00", "kg", Motion, Net},
    {PN, "       12.73 g    ?\r\n", Ok, "12.73", "g", Motion},
    {PN, "          3 PCS\r\n", Ok, "3", "PCS"},
    {PN, "      0.211 kg  NET\r\n", Ok, "0.211", "kg", Stability::Unknown, Net},
    {PN, "      0.85 oz     WET WT\r\n", Structure},
    {PN, "ST,GS 1.5kg\n", Structure},
    {PN, "\x02  1250 g\x03", Ok, "1250", "g"},
    {PN, "-   7 pcs\n", Ok, "-7", "pcs"},
    {PN, "OL 99999 kg\r\n", Ok, "99999", "kg", Stability::Unknown, Basis::Unknown, Range::Over},
    {PN, "12.34 kg lb\r\n", Structure},  // two units
    {PN, "12.34 56\r\n", Structure},     // two numbers
    {PN, "S S 100.00 g\r\n", Structure},
    {PN, "kg\r\n", Structure},
    {PN, "1234567890123456789\r\n", Structure},  // more digits than 64 bits hold
    {PN, "12.34 kg", Structure},
};

// The frame as text, other bytes as %XX.
void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << '"' << QByteArray(c.frame).toPercentEncoding(" +-.,;:!?#$&()*/<=>@[]^_{|}~\"'").toStdString() << '"';
}

class Frames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(Frames, ReadAsTheirFormatSays)
{
    const FrameCase& c = GetParam();
    Reading reading;
    UnitNames units;
    ASSERT_EQ(ParseFrame(c.format, c.frame, reading, units), c.result);
    if (c.result != ParseResult::Ok)
        return;
    EXPECT_EQ(TextOf(reading.value), QString::fromLatin1(c.value));
    EXPECT_EQ(reading.unit, QString::fromLatin1(c.unit));
    EXPECT_EQ(reading.stability, c.stability);
    EXPECT_EQ(reading.basis, c.basis);
    EXPECT_EQ(reading.range, c.range);
    EXPECT_EQ(TextOf(reading.tare), QString::fromLatin1(c.tare));
    EXPECT_EQ(reading.busy, c.busy);
}

INSTANTIATE_TEST_SUITE_P(Table, Frames, ::testing::ValuesIn(kFrames));

// A frame of one format is no frame of another: what recognition relies on.
TEST(Formats, EachGoodFrameFitsItsOwnFormatAlone)
{
    for (const FrameCase& c : kFrames) {
        if (c.result != ParseResult::Ok)
            continue;
        for (const FormatId other : {SW, CS, BR}) {
            if (other == c.format)
                continue;
            Reading reading;
            UnitNames units;
            EXPECT_EQ(ParseFrame(other, c.frame, reading, units), Structure)
                << c.frame.toStdString() << " as format " << int(other);
        }
    }
}

}  // namespace
