// The streaming scale on its own clock: its frames, their pace on the line,
// a load settling, and what a receiver set otherwise reads of it.
#include "tools/devsim/StreamingScale.h"

#include <bit>
#include <gtest/gtest.h>

namespace {

using devsim::FrameFormat;
using devsim::Line;
using devsim::StreamingScale;
using devsim::StreamingScaleOptions;
using Clock = StreamingScale::Clock;
using std::chrono::milliseconds;

const Clock::time_point t0 {};

QByteArray Bytes(const std::vector<devsim::uart::Received>& read)
{
    QByteArray bytes;
    for (const auto& c : read)
        bytes += char(c.value);
    return bytes;
}

StreamingScaleOptions Comma(Line line, double framesPerSecond = 10)
{
    StreamingScaleOptions o;
    o.line = line;
    o.framesPerSecond = framesPerSecond;
    o.weight = 1234;
    return o;
}

// What a receiver set to `receiver` has read by `until`, taken every `step`.
QByteArray ReadFor(StreamingScale& scale, const Line& receiver, milliseconds until, milliseconds step = milliseconds(7))
{
    scale.Listen(receiver, t0);
    QByteArray bytes;
    for (milliseconds t = step; t < until; t += step)
        bytes += Bytes(scale.TakeDue(t0 + t));
    return bytes + Bytes(scale.TakeDue(t0 + until));
}

const QByteArray kFrame = "ST,GS,+0012.34kg\r\n";

TEST(StreamingScale, AtItsOwnSettingsTheReceiverGetsEveryFrameExactly)
{
    // 10 frames a second from t0: frame 9 starts at bit 8640 and ends at
    // bit 8820 of the 9600 a second carries.
    StreamingScale scale(Comma({9600, 8, 'N', 1}));
    EXPECT_EQ(ReadFor(scale, {9600, 8, 'N', 1}, milliseconds(1000)), kFrame.repeated(10));
}

TEST(StreamingScale, AFrameTakesItsTimeOnASlowLine)
{
    // 300 baud: ten bits a character, 33.3 ms each. By 300 ms (90 bits) the
    // ninth character's stop bit has been sampled, the tenth's not.
    StreamingScale scale(Comma({300, 8, 'N', 1}, 1));
    scale.Listen({300, 8, 'N', 1}, t0);
    EXPECT_EQ(Bytes(scale.TakeDue(t0 + milliseconds(300))), kFrame.left(9));
    EXPECT_EQ(Bytes(scale.TakeDue(t0 + milliseconds(600))), kFrame.mid(9));
    // Nothing more until the next frame's first character is through.
    EXPECT_EQ(scale.NextDue(t0 + milliseconds(600)), t0 + milliseconds(1000) + std::chrono::microseconds(33333));
}

TEST(StreamingScale, FramesDueFasterThanTheLineGoesFollowBackToBack)
{
    // 0.6 s a frame at 300 baud, 10 due a second: whole frames, one after
    // the other, five in three seconds.
    StreamingScale scale(Comma({300, 8, 'N', 1}));
    EXPECT_EQ(ReadFor(scale, {300, 8, 'N', 1}, milliseconds(3000), milliseconds(50)), kFrame.repeated(5));
}

TEST(StreamingScale, SevenBitsWithParityShowTheParityInTheTopBitAtEightNone)
{
    StreamingScale scale(Comma({9600, 7, 'E', 1}));
    QByteArray expected;
    for (const char b : kFrame)
        expected += char(b | (std::popcount(static_cast<unsigned char>(b)) % 2 ? 0x80 : 0));
    EXPECT_EQ(ReadFor(scale, {9600, 8, 'N', 1}, milliseconds(200)), expected.repeated(2));
}

TEST(StreamingScale, AtAnotherRateTheReceiverGetsGarbageOnly)
{
    for (const int rate : {1200, 2400, 4800, 19200, 38400}) {
        StreamingScale scale(Comma({9600, 8, 'N', 1}));
        const QByteArray got = ReadFor(scale, {rate, 8, 'N', 1}, milliseconds(1000));
        EXPECT_FALSE(got.isEmpty()) << rate;
        EXPECT_FALSE(got.contains("ST,GS")) << rate;
        EXPECT_FALSE(got.contains("0012.34")) << rate;
    }
}

TEST(StreamingScale, AReceiverSetRightLaterFindsTheFrames)
{
    StreamingScale scale(Comma({9600, 8, 'N', 1}));
    scale.Listen({4800, 8, 'N', 1}, t0);
    EXPECT_FALSE(Bytes(scale.TakeDue(t0 + milliseconds(450))).contains(kFrame));
    scale.Listen({9600, 8, 'N', 1}, t0 + milliseconds(450));
    // The next frame starts at 500 ms, on an idle line.
    EXPECT_EQ(Bytes(scale.TakeDue(t0 + milliseconds(1000))), kFrame.repeated(5));
}

TEST(StreamingScale, ALoadMovesThenSettles)
{
    StreamingScaleOptions o = Comma({9600, 8, 'N', 1});
    o.settleMs = 1000;
    StreamingScale scale(o);
    scale.PlaceLoad(5000, t0);
    EXPECT_FALSE(scale.Shown(t0).stable);
    long long last = scale.Shown(t0).counts;
    EXPECT_EQ(last, 1234);
    for (int ms = 100; ms < 1000; ms += 100) {
        const auto shown = scale.Shown(t0 + milliseconds(ms));
        EXPECT_FALSE(shown.stable) << ms;
        EXPECT_GE(shown.counts, last) << ms;
        EXPECT_LT(shown.counts, 5000) << ms;
        last = shown.counts;
    }
    const QByteArray frames = ReadFor(scale, {9600, 8, 'N', 1}, milliseconds(1500));
    EXPECT_TRUE(frames.startsWith("US,GS,+0012.34kg\r\n"));
    EXPECT_TRUE(frames.endsWith("ST,GS,+0050.00kg\r\n"));
    EXPECT_EQ(frames.count("US,GS,"), 10);
    EXPECT_EQ(frames.count("ST,GS,+0050.00kg\r\n"), 5);
}

TEST(StreamingScale, FramesDueBeforeALoadIsPlacedShowTheWeightBefore)
{
    StreamingScale scale(Comma({9600, 8, 'N', 1}));
    scale.Listen({9600, 8, 'N', 1}, t0);
    scale.PlaceLoad(0, t0 + milliseconds(250));
    const QByteArray frames = Bytes(scale.TakeDue(t0 + milliseconds(290)));
    EXPECT_EQ(frames, kFrame.repeated(3)) << "0, 100 and 200 ms came before the load";
}

TEST(StreamingScale, EveryKthFrameCarriesABadChecksum)
{
    StreamingScaleOptions o = Comma({9600, 8, 'N', 1});
    o.format = FrameFormat::StatusWord;
    o.checksum = true;
    o.badChecksumEvery = 3;
    StreamingScale scale(o);
    const QByteArray good = "\x02,0 001234000000\r+";
    const QByteArray bad = "\x02,0 001234000000\r,";
    EXPECT_EQ(ReadFor(scale, {9600, 8, 'N', 1}, milliseconds(600)), good + good + bad + good + good + bad);
}

TEST(StreamingScale, OutOfCapacityIsOutOfRange)
{
    StreamingScaleOptions o = Comma({9600, 8, 'N', 1});
    o.capacity = 1000;
    o.tare = 300;
    StreamingScale scale(o);
    EXPECT_EQ(scale.Shown(t0).range, devsim::WeightRange::Normal) << "net 934";
    scale.PlaceLoad(1301, t0);
    EXPECT_EQ(scale.Shown(t0 + milliseconds(2000)).range, devsim::WeightRange::Over);
    scale.PlaceLoad(-800, t0 + milliseconds(2000));
    EXPECT_EQ(scale.Shown(t0 + milliseconds(4000)).range, devsim::WeightRange::Under);
}

}  // namespace
