// scale://NAME: a simulated streaming scale on a line of its own settings,
// read through the port as a UART set to the port's settings reads it.
#include "serial/ComPort.h"
#include "serial/PortNames.h"
#include "serial/SerialLink.h"
#include "tests/serial/SerialTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tools/devsim/SimulatedScale.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace serial;
using devsim::FrameFormat;
using devsim::Line;

namespace {

// Far beyond what a few frames take on a loaded machine.
constexpr int kGenerousMs = 20000;

// The line is given as rate, data bits, parity letter and stop bits. Options not set here keep
// their defaults.
devsim::StreamingScaleOptions Scale(Line line, FrameFormat format, bool checksum = false)
{
    devsim::StreamingScaleOptions o;
    o.line = line;
    o.format = format;
    o.checksum = checksum;
    // Counted in hundredths of a kilogram: 1234 is shown as 12.34 kg.
    o.weight = 1234;
    return o;
}

// The frame a scale so set sends while 12.34 kg lie on it.
QByteArray FrameOf(const devsim::StreamingScaleOptions& o)
{
    // Built with the simulator's own encoder from the same options, so the expected frame follows
    // each format without a literal for it. The checksum flag has to be carried over by hand,
    // because the encoder takes its own options.
    devsim::FrameOptions frame;
    frame.checksum = o.checksum;
    return devsim::EncodeFrame(o.format, devsim::StreamingScale(o).Shown({}), frame);
}

struct PortLine {
    TBaudRate rate;
    TDataBits dataBits;
    TComParity parity;
    TStopBits stopBits;
};

struct Meeting {
    // Serves three purposes: test name, printed parameter and the name the scale is attached
    // under. It must therefore be unique and hold only letters, digits and underscores.
    const char* name;
    devsim::StreamingScaleOptions scale;
    PortLine port;
    bool frames;  // the port reads the scale's frames exactly
};

// Named in the test list by its name alone.
void PrintTo(const Meeting& c, std::ostream* os) { *os << c.name; }

// These two stand above kMeetings because its rows copy them.
const TComParity kNone {prNone, false};
const TComParity kEvenChecked {prEven, true};

// The first four rows give port and scale the same line; the last four differ in rate or in
// framing. 7E1 and 8N1 both take ten bits a character, so the characters still line up, but the
// parity bit is read as the eighth data bit: 'T', 0x54 with three ones, arrives as 0xD4. The other
// way round, the eighth bit, 0 for ASCII, is checked as parity, and '1', 0x31 with three ones,
// fails.
const Meeting kMeetings[] = {
    {"CommaAt9600_8N1", Scale({9600, 8, 'N', 1}, FrameFormat::CommaStatus), {br9600, dbEight, kNone, sbOneStopBit}, true},
    {"StatusWordAt2400_7E1", Scale({2400, 7, 'E', 1}, FrameFormat::StatusWord, true),
     {br2400, dbSeven, kEvenChecked, sbOneStopBit}, true},
    {"BalanceAt19200_8N2", Scale({19200, 8, 'N', 2}, FrameFormat::BalanceReply),
     {br19200, dbEight, kNone, sbTwoStopBits}, true},
    {"PlainAt1200_7O1", Scale({1200, 7, 'O', 1}, FrameFormat::PlainNumber),
     {br1200, dbSeven, {prOdd, true}, sbOneStopBit}, true},
    {"AnotherRate", Scale({9600, 8, 'N', 1}, FrameFormat::CommaStatus), {br4800, dbEight, kNone, sbOneStopBit}, false},
    {"AFasterRate", Scale({2400, 8, 'N', 1}, FrameFormat::StatusWordShort), {br9600, dbEight, kNone, sbOneStopBit}, false},
    {"SevenEvenReadAsEightNone", Scale({9600, 7, 'E', 1}, FrameFormat::CommaStatus),
     {br9600, dbEight, kNone, sbOneStopBit}, false},
    {"EightNoneReadAsSevenEven", Scale({9600, 8, 'N', 1}, FrameFormat::BalanceReply),
     {br9600, dbSeven, kEvenChecked, sbOneStopBit}, false},
};

class ScaleMeeting : public ::testing::TestWithParam<Meeting> {
protected:
    testsupport::IsolatedEnvironment env;
    testsupport::RecordingServices services;
};

TEST_P(ScaleMeeting, ThePortReadsFramesOnlyAtTheScalesSettings)
{
    const Meeting& m = GetParam();
    const auto scale = devsim::SimulatedScale::Attach(m.name, m.scale);
    ASSERT_TRUE(env.MapPort("COM4", QStringLiteral("scale://") + m.name));
    TComPort port;
    // The whole line is set before OpenPort, so the first byte the scale sends already meets the
    // settings under test.
    port.SetPort("COM4");
    port.SetBaudRate(m.port.rate);
    port.SetDataBits(m.port.dataBits);
    port.SetParity(m.port.parity);
    port.SetStopBits(m.port.stopBits);
    port.OpenPort();
    ASSERT_TRUE(port.Connected()) << services.errors.join('\n').toStdString();

    const QByteArray frame = FrameOf(m.scale);
    if (m.frames) {
        // The scale starts when the port sets its line: from the first byte on.
        EXPECT_EQ(serialtest::ReadAll(port, int(frame.size()) * 3, kGenerousMs), frame.repeated(3));
    } else {
        // A second holds ten frames at least.
        const QByteArray got = serialtest::ReadAll(port, 1 << 20, 1000);
        // ReadAll was asked for over a million bytes, far more than these rates carry in a second,
        // so it collected for the full 1000 ms. Wrong settings must give damaged data, not an
        // empty read that would pass the next check for free.
        EXPECT_FALSE(got.isEmpty()) << "silence, not garbage";
        EXPECT_FALSE(got.contains(frame)) << got.toHex(' ').toStdString();
    }
    port.ClosePort();
    EXPECT_EQ(scale->Heard(), QByteArray()) << "listening wrote to the scale";
}

INSTANTIATE_TEST_SUITE_P(Lines, ScaleMeeting, ::testing::ValuesIn(kMeetings),
                         [](const auto& info) { return std::string(info.param.name); });

class ScaleScheme : public ::testing::Test {
protected:
    testsupport::IsolatedEnvironment env;
};

TEST_F(ScaleScheme, TheBlockingLinkCountsLineErrorsAtTheWrongRateAndReadsFramesAtTheRightOne)
{
    const auto options = Scale({9600, 8, 'N', 1}, FrameFormat::CommaStatus);
    const auto scale = devsim::SimulatedScale::Attach("link", options);
    SerialLink link;
    link.OpenDevice("scale://link");
    ASSERT_TRUE(link.IsOpen()) << link.LastErrorText().toStdString();
    // The 0 asks for one stop bit, so this is the scale's own line. TakeUntil hands back the frame
    // without its CR LF.
    link.Configure(9600, 8, 'N', 0, false, false);
    EXPECT_EQ(link.TakeUntil(kGenerousMs, "\r\n"), "ST,GS,+0012.34kg");
    EXPECT_EQ(link.TakeUntil(kGenerousMs, "\r\n"), "ST,GS,+0012.34kg");

    // Only the link changes its rate; the scale goes on at 9600. Each bit the link samples now
    // spans two of the scale's, so stop bits land on data. What TakeCount returns is ignored, as
    // only the error code it leaves matters.
    link.Configure(4800, 8, 'N', 0, false, false);
    link.TakeCount(40, kGenerousMs);
    EXPECT_EQ(link.LastErrorCode(), SerialLink::FramingError);

    // Bytes going to the scale arrive unchanged even while the rates differ; only the reading side
    // is garbled.
    link.PutText("W\r");
    EXPECT_EQ(scale->Heard(), "W\r");
}

TEST_F(ScaleScheme, AFrameAtThreeHundredBaudTakesItsTime)
{
    // 18 characters of ten bits: 0.6 s on the line.
    auto options = Scale({300, 8, 'N', 1}, FrameFormat::CommaStatus);
    // A frame needs 18 / 30 = 0.6 s at this rate, so one a second leaves room for it.
    options.framesPerSecond = 1;
    const auto scale = devsim::SimulatedScale::Attach("slow", options);
    SerialLink link;
    QElapsedTimer timer;
    timer.start();
    link.OpenDevice("scale://slow");
    link.Configure(300, 8, 'N', 0, false, false);
    EXPECT_EQ(link.TakeUntil(kGenerousMs, "\r\n"), "ST,GS,+0012.34kg");
    // 10 ms below the computed 600 ms. The timer started before the open, so opening time can only
    // lengthen the result.
    EXPECT_GE(timer.elapsed(), 590);
}

TEST_F(ScaleScheme, ALoadPlacedShowsMotionThenTheNewWeight)
{
    auto options = Scale({9600, 8, 'N', 1}, FrameFormat::BalanceReply);
    options.settleMs = 300;
    const auto scale = devsim::SimulatedScale::Attach("load", options);
    SerialLink link;
    link.OpenDevice("scale://load");
    link.Configure(9600, 8, 'N', 0, false, false);
    EXPECT_EQ(link.TakeUntil(kGenerousMs, "\r\n"), "S S      12.34 kg");
    // 250000 hundredths, that is 2500.00 kg. Frames with the old weight may still be on their way,
    // so the loop below skips them. Both loops also stop on an error, or a scale gone quiet would
    // keep them repeating.
    scale->PlaceLoad(250000);
    QByteArray line;
    do
        line = link.TakeUntil(kGenerousMs, "\r\n");
    while (link.LastErrorCode() == SerialLink::OK && line == "S S      12.34 kg");
    // "S D" marks a weight still moving, "S S" a settled one. The settling time of 300 ms has to
    // leave at least one moving frame to be seen.
    EXPECT_TRUE(line.startsWith("S D ")) << line.toStdString();
    do
        line = link.TakeUntil(kGenerousMs, "\r\n");
    while (link.LastErrorCode() == SerialLink::OK && line.startsWith("S D "));
    // The number is right-aligned: 12.34 after six blanks and 2500.00 after four both fill eleven
    // places.
    EXPECT_EQ(line, "S S    2500.00 kg");
}

TEST_F(ScaleScheme, NothingAttachedIsAbsentAndASecondOpenIsBusy)
{
    backend::Error error;
    EXPECT_FALSE(OpenNamedDevice("scale://nobody", &error));
    EXPECT_TRUE(error.Is(backend::ErrorKind::Absent));
    EXPECT_FALSE(PortPresent("scale://nobody"));
    EXPECT_FALSE(PortPresent("scale://"));

    auto scale = devsim::SimulatedScale::Attach("once", Scale({9600, 8, 'N', 1}, FrameFormat::PlainNumber));
    EXPECT_TRUE(PortPresent("scale://once"));
    auto first = OpenNamedDevice("scale://once", &error);
    // `first` holds the scale's only opening, so the next attempt must be refused as busy, which
    // is told apart from absent.
    ASSERT_TRUE(first);
    EXPECT_FALSE(OpenNamedDevice("scale://once", &error));
    EXPECT_TRUE(error.Is(backend::ErrorKind::Busy));
    first.reset();
    // Opens again once `first` is released. The device returned here is a temporary and is gone by
    // the end of the statement.
    EXPECT_TRUE(OpenNamedDevice("scale://once", &error));

    // Dropping the scale's handle detaches it, and the name turns absent again.
    scale.reset();
    EXPECT_FALSE(PortPresent("scale://once")) << "gone with its far end";
}

}  // namespace
