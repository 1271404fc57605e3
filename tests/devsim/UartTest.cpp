// The UART model against characters worked out bit by bit by hand.
#include "tools/devsim/Uart.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

using devsim::Line;
using devsim::uart::Received;

struct Case {
    const char* name;
    QByteArray sent;
    Line sender;
    Line receiver;
    std::vector<Received> read;
};

// Named in the test list by its name alone.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Line k9600_8N1 {9600, 8, 'N', 1};

// Bit cells are listed start bit first, data least significant bit first.
const Case kCases[] = {
    {"SameSettingsReadExactly", "A\xFF", k9600_8N1, k9600_8N1, {{0x41}, {0xFF}}},
    {"SevenEvenReadAsSevenEven", "Hi", {9600, 7, 'E', 1}, {9600, 7, 'E', 1}, {{'H'}, {'i'}}},
    // 0x41 has two ones: even parity bit 0 lands in the top data bit.
    {"SevenEvenAtEightNoneTopBitZero", "A", {9600, 7, 'E', 1}, k9600_8N1, {{0x41}}},
    // 0x43 has three ones: even parity bit 1.
    {"SevenEvenAtEightNoneTopBitOne", "C", {9600, 7, 'E', 1}, k9600_8N1, {{0xC3}}},
    {"SevenOddAtEightNone", "A", {9600, 7, 'O', 1}, k9600_8N1, {{0xC1}}},
    {"SevenMarkAtEightNone", "A", {9600, 7, 'M', 1}, k9600_8N1, {{0xC1}}},
    // 7N1 is nine cells: the eighth sample is the stop bit (1), the stop
    // sample the idle line.
    {"SevenNoneAloneAtEightNone", "A", {9600, 7, 'N', 1}, k9600_8N1, {{0xC1}}},
    // Back to back the first stop sample hits the next start bit (framing
    // error); the receiver starts again there, finds cell 10 (data 1) at the
    // check, hunts on to cell 11 and samples cells 12..19: 0,0,0,0,1,1,1,1.
    {"SevenNoneBackToBackAtEightNone", "AA", {9600, 7, 'N', 1}, k9600_8N1,
     {{0xC1, true, false}, {0xF0}}},
    // 0x55 has four ones: even parity wants 0, the stop bit gives 1.
    {"EightNoneAtEightEvenParityError", "U", k9600_8N1, {9600, 8, 'E', 1}, {{0x55, false, true}}},
    // The stop sample falls on the parity cell (0); the restart there finds
    // the stop bit at its check: a glitch, nothing more.
    {"EightEvenAtEightNoneFramingError", "U", {9600, 8, 'E', 1}, k9600_8N1, {{0x55, true, false}}},
    {"TwoStopBitsReadWithOne", "ok", {9600, 8, 'N', 2}, k9600_8N1, {{'o'}, {'k'}}},
    {"OneStopBitReadWithTwo", "ok", k9600_8N1, {9600, 8, 'N', 2}, {{'o'}, {'k'}}},
    // Half the rate: every sender cell is two receiver bits. Samples 1.5..8.5
    // read cells 0..4 (start 0, then ones).
    {"HalfRateAllOnes", "\xFF", {4800, 8, 'N', 1}, k9600_8N1, {{0xFE}}},
    // All zeros: cells 0..4 give 0 and the stop sample (cell 4) a framing
    // error; the restart at 9.5 samples cells 5,6,6,7,7,8,8,9.
    {"HalfRateAllZeros", QByteArray(1, '\0'), {4800, 8, 'N', 1}, k9600_8N1, {{0x00, true, false}, {0x80}}},
    // Twice the rate: samples fall on cells 3,5,7,9,...: bits 3..7 read the
    // stop bit and the idle line.
    {"DoubleRateAllZeros", QByteArray(1, '\0'), {19200, 8, 'N', 1}, k9600_8N1, {{0xF8}}},
    // 0x55 alternates every cell: each apparent start bit checks as a mark.
    {"DoubleRateAlternatingIsOnlyGlitches", "U", {19200, 8, 'N', 1}, k9600_8N1, {}},
};

class UartCase : public ::testing::TestWithParam<Case> {};

TEST_P(UartCase, ReadsWhatTheBitsSay)
{
    const Case& c = GetParam();
    const auto read = devsim::uart::ReadAs(c.sent, c.sender, c.receiver);
    ASSERT_EQ(read.size(), c.read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].value, c.read[i].value) << "character " << i;
        EXPECT_EQ(read[i].framingError, c.read[i].framingError) << "character " << i;
        EXPECT_EQ(read[i].parityError, c.read[i].parityError) << "character " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(HandWorked, UartCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A receiver given the line a piece at a time, resuming where it stopped,
// reads what it reads of the whole line at once.
TEST(Uart, ReadingInPiecesEqualsReadingWhole)
{
    const QByteArray frame = "ST,GS,+0012.34kg\r\n";
    const std::pair<Line, Line> pairs[] = {
        {{2400, 7, 'E', 1}, k9600_8N1},
        {k9600_8N1, {4800, 7, 'O', 1}},
        {{1200, 8, 'N', 2}, {1200, 8, 'N', 1}},
    };
    for (const auto& [sender, receiver] : pairs) {
        devsim::uart::Bits whole;
        for (int i = 0; i < 3; ++i)
            for (const char b : frame)
                devsim::uart::AppendCharacter(whole, sender, static_cast<unsigned char>(b));
        devsim::uart::AppendIdle(whole, 100);
        const auto expected = devsim::uart::Receive(whole, sender.baud, receiver, 0).characters;
        ASSERT_FALSE(expected.empty());

        devsim::uart::Bits part;
        std::int64_t resume = 0;
        std::vector<Received> pieces;
        for (std::size_t at = 0; at < whole.size(); at += 7) {
            part.insert(part.end(), whole.begin() + std::ptrdiff_t(at),
                        whole.begin() + std::ptrdiff_t(std::min(at + 7, whole.size())));
            const auto got = devsim::uart::Receive(part, sender.baud, receiver, resume);
            pieces.insert(pieces.end(), got.characters.begin(), got.characters.end());
            resume = got.resume;
        }
        EXPECT_EQ(pieces, expected) << sender.baud << " read at " << receiver.baud;
    }
}

}  // namespace
