// What the listening search reads into bytes at one setting, against what
// the UART model reads of frames sent at other rates and formats.
#include "probes/ListenEvidence.h"
#include "tools/devsim/Uart.h"
#include "tools/devsim/WeightFrames.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

using devsim::Line;
using serial::backend::LineErrorCounters;

const Line k9600_8N1 {9600, 8, 'N', 1};
const Line kSenderFormats[] = {{0, 8, 'N', 1}, {0, 7, 'E', 1}, {0, 7, 'O', 1}, {0, 7, 'N', 2}, {0, 8, 'E', 1}, {0, 8, 'O', 1}};
const devsim::FrameFormat kFrames[] = {devsim::FrameFormat::StatusWord, devsim::FrameFormat::StatusWordShort,
                                       devsim::FrameFormat::CommaStatus, devsim::FrameFormat::BalanceReply,
                                       devsim::FrameFormat::PlainNumber};

Line At(Line format, int baud)
{
    format.baud = baud;
    return format;
}

QByteArray Values(const std::vector<devsim::uart::Received>& read)
{
    QByteArray bytes;
    for (const auto& c : read)
        bytes.append(char(c.value));
    return bytes;
}

// Frames back to back, as a scale without pauses sends them, each weighing
// its own so that the digits change.
QByteArray Stream(devsim::FrameFormat format, int frames)
{
    QByteArray stream;
    for (int i = 0; i < frames; ++i) {
        devsim::Weighing weighing;
        weighing.counts = i * 1111;
        stream += devsim::EncodeFrame(format, weighing, {format == devsim::FrameFormat::StatusWord});
    }
    return stream;
}

// What a receiver set to `receiver` reads of `bytes` sent back to back,
// when it starts hunting `cells` sender bit cells into the stream.
QByteArray ReadFrom(QByteArrayView bytes, const Line& sender, const Line& receiver, double cells)
{
    devsim::uart::Bits bits;
    for (const char b : bytes)
        devsim::uart::AppendCharacter(bits, sender, static_cast<unsigned char>(b));
    devsim::uart::AppendIdle(bits, 24);
    const auto from = static_cast<std::int64_t>(cells * 2 * receiver.baud);
    return Values(devsim::uart::Receive(bits, sender.baud, receiver, from).characters);
}

TEST(LoneBit, NoCharacterOfASenderAtHalfTheRateOrSlowerHoldsOne)
{
    QByteArray everyValue;
    for (int v = 0; v < 256; ++v)
        everyValue.append(char(v));
    for (const int baud : {4800, 2400, 1200, 300})
        for (const Line& format : kSenderFormats) {
            for (const double cells : {0.0, 0.3, 0.5, 3.7}) {
                const QByteArray read = ReadFrom(everyValue, At(format, baud), k9600_8N1, cells);
                ASSERT_FALSE(read.isEmpty());
                for (const char byte : read)
                    EXPECT_FALSE(probes::HoldsALoneBit(byte))
                        << baud << " read " << std::hex << int(static_cast<unsigned char>(byte));
            }
        }
}

TEST(LoneBit, AnyRunOfBytesReadAtTheSendersRateHoldsOneWhereverTheReaderStarts)
{
    for (const devsim::FrameFormat frames : kFrames)
        for (const Line& format : kSenderFormats)
            for (const double cells : {0.0, 1.5, 4.0, 6.5, 9.0, 17.0, 53.5}) {
                const QByteArray read = ReadFrom(Stream(frames, 12), At(format, 9600), k9600_8N1, cells);
                ASSERT_GE(read.size(), 80);
                probes::SlowerSenderEvidence slower;
                for (const char byte : read)
                    ASSERT_FALSE(slower.Take(QByteArrayView(&byte, 1)))
                        << int(frames) << " at " << format.dataBits << format.parity << format.stopBits << " from "
                        << cells;
            }
}

TEST(SlowerSender, TellsAfterEnoughBytesWithoutALoneBitAndNeverAfterOne)
{
    probes::SlowerSenderEvidence slower;
    const QByteArray spaces(probes::kSlowerSenderBytes - 1, '\0');
    EXPECT_FALSE(slower.Take(spaces));
    EXPECT_TRUE(slower.Take("\xF0"));

    probes::SlowerSenderEvidence heardOne;
    EXPECT_FALSE(heardOne.Take("\r"));
    EXPECT_FALSE(heardOne.Take(QByteArray(4 * probes::kSlowerSenderBytes, '\0')));
}

LineErrorCounters Errors(quint64 frame, quint64 parity)
{
    LineErrorCounters errors;
    errors.frame = frame;
    errors.parity = parity;
    return errors;
}

TEST(Draw, AStreamReadOutOfStepEndsTheDrawBeforeAFrameWouldHaveRead)
{
    // A receiver at the sender's own setting that starts inside the
    // characters of a stream without pauses may never fall into step: it
    // reads bytes no frame holds, with framing errors.
    const QByteArray read = ReadFrom(Stream(devsim::FrameFormat::CommaStatus, 6), {9600, 8, 'N', 1}, k9600_8N1, 4.0);
    ASSERT_FALSE(read.contains("kg\r\n"));
    probes::DrawEvidence draw;
    draw.Arm(Errors(0, 0));
    qsizetype taken = 0;
    for (const char byte : read) {
        draw.Take(QByteArrayView(&byte, 1), Errors(1, 0));
        ++taken;
        if (draw.OutOfStep(0, Errors(1, 0)))
            break;
    }
    EXPECT_LT(taken, 18);
}

TEST(Draw, FramesInStepWithTheirChecksumsKeepTheDraw)
{
    const QByteArray stream = Stream(devsim::FrameFormat::StatusWord, 3);
    probes::DrawEvidence draw;
    draw.Arm(Errors(0, 0));
    // From inside the first frame to the end of the second: a checksum in each.
    const qsizetype frame = stream.size() / 3;
    for (const char byte : stream.mid(frame / 2, frame + frame / 2)) {
        draw.Take(QByteArrayView(&byte, 1), Errors(0, 0));
        ASSERT_FALSE(draw.OutOfStep(0, Errors(0, 0)));
    }
    EXPECT_TRUE(draw.OutOfStep(2, Errors(0, 0))) << "two failed frames end it";
}

TEST(Draw, ParityErrorsAloneTellAWrongParityAndKeepTheDrawUntilThen)
{
    probes::DrawEvidence draw;
    draw.Arm(Errors(5, 7));
    // A character the port flags reads as NUL.
    for (int i = 1; i <= 5; ++i) {
        draw.Take(QByteArray(1, '\0'), Errors(5, 7 + i));
        EXPECT_FALSE(draw.OutOfStep(0, Errors(5, 7 + i)));
        EXPECT_FALSE(draw.WrongParity(Errors(5, 7 + i)));
    }
    draw.Take(QByteArray(1, '\0'), Errors(5, 13));
    EXPECT_TRUE(draw.WrongParity(Errors(5, 13)));
    // One framing error among them: out of step, not a wrong parity.
    EXPECT_FALSE(draw.WrongParity(Errors(6, 13)));
    EXPECT_TRUE(draw.OutOfStep(0, Errors(6, 13)));
}

TEST(Draw, LineErrorsCountFromTheBoundaryBeforeAWholeFrame)
{
    probes::DrawEvidence draw;
    draw.Arm(Errors(0, 0));
    // The draw begins at a frame's first byte: its end starts no frame.
    draw.Take("ST,GS,+0012.34kg", Errors(2, 0));
    draw.Take("\r", Errors(3, 0));
    draw.Take("\n", Errors(3, 0));
    EXPECT_EQ(draw.ErrorsSinceBoundary(Errors(4, 0)), std::nullopt);
    draw.Take("ST,GS", Errors(5, 0));
    draw.Take(",+0012.34kg\r", Errors(7, 0));
    EXPECT_EQ(draw.ErrorsSinceBoundary(Errors(7, 0)), 4u);
    // Set anew, it counts afresh; a boundary with frame bytes after it in
    // the same read counts at once.
    draw.Arm(Errors(7, 0));
    draw.Take("kg\r\nST,", Errors(8, 0));
    EXPECT_EQ(draw.ErrorsSinceBoundary(Errors(8, 0)), 0u);
}

}  // namespace
