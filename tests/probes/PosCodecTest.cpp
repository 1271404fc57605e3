// The POS frame codec against the protocol's worked examples.
#include "probes/PosCodec.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

using probes::PosBuildFrame;
using probes::PosCheckReply;

QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text)); }

// Cases are named and printed after their input bytes.
std::string HexName(const char* hex) { return *hex ? std::string(hex) : std::string("Empty"); }

struct FrameCase {
    const char* data;
    const char* frame;
};

void PrintTo(const FrameCase& row, std::ostream* os) { *os << HexName(row.data); }

class BuildFrame : public testing::TestWithParam<FrameCase> {};

TEST_P(BuildFrame, FramesDataWithXorCheckAndMarkers)
{
    EXPECT_EQ(PosBuildFrame(Hex(GetParam().data)).toHex(' '), Hex(GetParam().frame).toHex(' '));
}

INSTANTIATE_TEST_SUITE_P(Examples, BuildFrame,
    testing::Values(
        FrameCase{"0001", "C304000101C302"},            // the identity request
        FrameCase{"", "C30400C302"},                    // empty block: check 00
        FrameCase{"123456", "C30412345670C302"},        // 12^34^56 = 70
        FrameCase{"C300", "C304C300C3C3C302"},          // check C3 doubled, data C3 single
        FrameCase{"C302C304", "C304C302C30406C302"}),
    [](const auto& info) { return HexName(info.param.data); });  // markers in the data stay as they are

struct ReplyCase {
    const char* reply;
    bool intact;
};

void PrintTo(const ReplyCase& row, std::ostream* os) { *os << HexName(row.reply); }

class CheckReply : public testing::TestWithParam<ReplyCase> {};

TEST_P(CheckReply, ComparesPairSumWithPayloadXor)
{
    EXPECT_EQ(PosCheckReply(Hex(GetParam().reply)), GetParam().intact) << GetParam().reply;
}

INSTANTIATE_TEST_SUITE_P(Examples, CheckReply,
    testing::Values(
        ReplyCase{"C304414243" "4000" "C302", true},   // payload XOR 40, pair 40 00
        ReplyCase{"C304414243" "2020" "C302", true},   // only the pair's sum counts
        ReplyCase{"C304414243" "40" "C302", false},    // single check byte: pair 43 40
        ReplyCase{"C304000101C302", false},            // the request's own frame
        ReplyCase{"C304410041C302", true},             // payload 41, pair 00 41
        ReplyCase{"C30455558080C302", false},          // sum 100 is not reduced to 00
        ReplyCase{"0000", true},                       // two bytes: they are the pair
        ReplyCase{"C3040000C302", true},               // empty payload, pair 00 00
        ReplyCase{"010203", false},                    // three bytes: pair 01 02
        ReplyCase{"000001", true},                     // three bytes: pair at 0 and 1
        ReplyCase{"0000C302", true},                   // four bytes: pair at 0 and 1
        ReplyCase{"00C300C302", false},                // five bytes: pair at 1 and 2 is C3 00
        ReplyCase{"FF0000C302", true},                 // five bytes: pair 00 00
        ReplyCase{"C304FF00C302", false},              // six bytes: pair FF 00 against 00
        ReplyCase{"", false},                          // nothing received
        ReplyCase{"00", false}),
    [](const auto& info) { return HexName(info.param.reply); });                      // one byte: no pair

TEST(CheckReply, AcceptsWhatItsOwnScaleWouldSend)
{
    // A reply built the way a scale builds it passes whatever its payload;
    // the check pair splits the XOR in two halves.
    for (int seed = 0; seed < 256; ++seed) {
        QByteArray payload;
        for (int i = 0; i < 20; ++i)
            payload.append(static_cast<char>((seed * 31 + i * 17) & 0xFF));
        std::uint8_t x = 0;
        for (const char b : payload)
            x ^= static_cast<std::uint8_t>(b);
        const char k1 = static_cast<char>(x / 2);
        const char k2 = static_cast<char>(x - x / 2);
        const QByteArray reply = QByteArray("\xC3\x04") + payload + k1 + k2 + "\xC3\x02";
        ASSERT_TRUE(PosCheckReply(reply)) << reply.toHex(' ').constData();
        QByteArray damaged = reply;
        damaged[5] = static_cast<char>(damaged[5] ^ 0x10);
        ASSERT_FALSE(PosCheckReply(damaged)) << damaged.toHex(' ').constData();
    }
}

}  // namespace
