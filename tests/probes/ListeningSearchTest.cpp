// The listening search against simulated streaming scales that read as a
// UART does: frames only at their own rate and character format, garbage
// with framing and parity errors otherwise. Nothing may be written to any.
#include "probes/ListeningSearch.h"
#include "serial/SerialLink.h"
#include "serial/backend/LoopDevice.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tools/devsim/SimulatedScale.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <thread>

namespace {

using devsim::FrameFormat;
using probes::CharacterFormat;

// Keeps one line of text for each report in the order the reports come, so a test can compare a
// whole search with a list of strings such as "COM2 9600 8N1".
class RecordingListenObserver : public probes::ListenObserver {
public:
    void Listening(const QString& port, int baud, const CharacterFormat& format) override
    {
        steps.push_back(QStringLiteral("%1 %2 %3").arg(port).arg(baud).arg(format.Name()));
    }
    QStringList steps;
};

// One simulated sender and what the search must report of it. The format text both sets the
// sender's line and is compared with the name of the format found, so it has to be spelled as
// Name() writes it.
struct StreamCase {
    const char* name;
    FrameFormat frames;
    weights::FormatId decoded;
    int baud;
    const char* format;
    const char* firstValue;  // of a scale at rest with 12.34 on it
    // Where frames do not fit, they go out back to back: a receiver set anew
    // inside such a stream may stay out of step with its characters.
    double framesPerSecond = 10;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class ListeningSearch : public ::testing::TestWithParam<StreamCase> {
protected:
    testsupport::IsolatedEnvironment env;
};

TEST_P(ListeningSearch, FindsTheStreamingScaleAmongSixteenPortsAndWritesNothing)
{
    const StreamCase& c = GetParam();
    devsim::StreamingScaleOptions options;
    options.format = c.frames;
    // Only the long status word carries a checksum here; the short one goes without, though both
    // are expected to decode as StatusWord.
    options.checksum = c.frames == FrameFormat::StatusWord;
    const auto format = *CharacterFormat::Parse(QString::fromLatin1(c.format));
    // The name is taken apart by position: "7N2" gives 7 data bits, parity letter N and 2 stop
    // bits. Whatever is not a 2 in third place becomes 1, so a case has to keep to one or two stop
    // bits.
    options.line = {c.baud, format.dataBits, format.Name()[1].toLatin1(), format.Name()[2] == u'2' ? 2 : 1};
    // 1234 counts are what each case expects to read as "12.34"; changing one means changing the
    // other.
    options.weight = 1234;
    options.framesPerSecond = c.framesPerSecond;
    const auto scale = devsim::SimulatedScale::Attach("bench", options);
    // A quiet line beside it, and the rest of the ports absent.
    const auto quiet = serial::backend::LoopLine::Of("quiet");
    // A loop line left as it is echoes what is written to it, so it has to be told to stay silent.
    quiet->SetAnswer(serial::backend::LoopLine::Silent);
    ASSERT_TRUE(env.MapPort("COM2", "loop://quiet"));
    ASSERT_TRUE(env.MapPort("COM11", "scale://bench"));
    RecordingListenObserver observer;

    // The empty last argument is a stop token without a source, so this search can't be called
    // off.
    const probes::ListenOutcome outcome = probes::ListenForScale(probes::ListenOptions::Defaults(), observer, {});

    // The checks below dereference the result, so the test must end here when nothing was found;
    // the steps taken are printed to show how far the search came.
    ASSERT_TRUE(outcome.found.has_value()) << observer.steps.join('\n').toStdString();
    EXPECT_EQ(outcome.found->port, QStringLiteral("COM11"));
    EXPECT_EQ(outcome.found->baud, c.baud);
    EXPECT_EQ(outcome.found->format.Name(), QString::fromLatin1(c.format));
    EXPECT_EQ(outcome.found->reading.format, c.decoded);
    ASSERT_TRUE(outcome.found->reading.value.has_value());
    EXPECT_EQ(outcome.found->reading.value->Text(), QString::fromLatin1(c.firstValue));
    // The quiet line counts as listened to although it sent nothing, while absent ports count
    // neither as listened to nor as busy.
    EXPECT_EQ(outcome.portsListened, 2);
    EXPECT_EQ(outcome.portsBusy, 0);
    EXPECT_TRUE(scale->Heard().isEmpty());
    EXPECT_TRUE(quiet->Written().empty());
    EXPECT_TRUE(observer.steps.contains(QStringLiteral("COM2 9600 8N1")));
}

// Whether frames fit follows from the rate: a frame like "ST,GS,+0012.34kg" with its line end has
// 18 characters, so ten a second need 180, but 1200 baud at 8N1 carries 1200 / 10 = 120. At 4800
// 7N2 the line carries 480, which leaves pauses.
INSTANTIATE_TEST_SUITE_P(
    Scales, ListeningSearch,
    ::testing::Values(
        StreamCase{"CommaStatusAt9600_8N1", FrameFormat::CommaStatus, weights::FormatId::CommaStatus, 9600, "8N1", "12.34"},
        StreamCase{"StatusWordAt2400_7E1", FrameFormat::StatusWord, weights::FormatId::StatusWord, 2400, "7E1", "12.34"},
        StreamCase{"BalanceReplyAt19200_7O1", FrameFormat::BalanceReply, weights::FormatId::BalanceReply, 19200, "7O1", "12.34"},
        StreamCase{"PlainNumberAt1200_8E1", FrameFormat::PlainNumber, weights::FormatId::PlainNumber, 1200, "8E1", "12.34"},
        StreamCase{"CommaStatusAt4800_7N2", FrameFormat::CommaStatus, weights::FormatId::CommaStatus, 4800, "7N2", "12.34"},
        StreamCase{"StatusWordAt600_8O1", FrameFormat::StatusWordShort, weights::FormatId::StatusWord, 600, "8O1", "12.34", 4},
        StreamCase{"CommaStatusAt1200_8N1_BackToBack", FrameFormat::CommaStatus, weights::FormatId::CommaStatus, 1200, "8N1", "12.34"},
        StreamCase{"BalanceReplyAt600_8E1_BackToBack", FrameFormat::BalanceReply, weights::FormatId::BalanceReply, 600, "8E1", "12.34"},
        StreamCase{"CommaStatusAt300_7O1_BackToBack", FrameFormat::CommaStatus, weights::FormatId::CommaStatus, 300, "7O1", "12.34"}),
    [](const auto& info) { return std::string(info.param.name); });

probes::ListenOptions Ports(std::initializer_list<const char*> names)
{
    probes::ListenOptions options = probes::ListenOptions::Defaults();
    // Without this the names would be added to the default ports instead of replacing them; the
    // rates and other settings stay at their defaults.
    options.ports.clear();
    for (const char* name : names)
        options.ports.push_back(QString::fromLatin1(name));
    return options;
}

TEST(ListeningSearchWithoutAScale, ListensToEachFreePortAtEveryRateAndSkipsABusyOne)
{
    testsupport::IsolatedEnvironment env;
    const auto quiet = serial::backend::LoopLine::Of("still");
    quiet->SetAnswer(serial::backend::LoopLine::Silent);
    const auto held = serial::backend::LoopLine::Of("held");
    ASSERT_TRUE(env.MapPort("COM1", "loop://still"));
    ASSERT_TRUE(env.MapPort("COM2", "loop://held"));
    // Holds COM2 open until the test ends, which is what makes the port busy for the search.
    serial::SerialLink terminal;
    terminal.OpenDevice(QStringLiteral("COM2"));
    ASSERT_TRUE(terminal.IsOpen());
    RecordingListenObserver observer;
    const auto options = Ports({"COM1", "COM2", "COM3"});

    const probes::ListenOutcome outcome = probes::ListenForScale(options, observer, {});

    EXPECT_FALSE(outcome.found.has_value());
    EXPECT_EQ(outcome.portsListened, 1);
    EXPECT_EQ(outcome.portsBusy, 1);
    // A silent line gives no bytes to infer another format from, so exactly one 8N1 step per rate
    // is expected, in the order of the options. COM2 and COM3 must add no step.
    QStringList expected;
    for (const int baud : options.rates)
        expected << QStringLiteral("COM1 %1 8N1").arg(baud);
    EXPECT_EQ(observer.steps, expected);
    EXPECT_TRUE(quiet->Written().empty());
    EXPECT_TRUE(held->Written().empty());
}

// Called off, the search lets every port go at once: well within one
// setting's window, and without a result.
TEST(ListeningSearchWithoutAScale, EndsAtOnceWhenCalledOff)
{
    testsupport::IsolatedEnvironment env;
    devsim::StreamingScaleOptions options;
    // At 300 baud a 10-bit character takes a thirtieth of a second, so about nine can arrive
    // before the stop.
    options.line = {300, 8, 'N', 1};
    const auto scale = devsim::SimulatedScale::Attach("slow", options);
    ASSERT_TRUE(env.MapPort("COM1", "scale://slow"));
    RecordingListenObserver observer;
    std::stop_source stop;
    // Declared after the stop source it refers to, so it is joined before that source is
    // destroyed.
    std::jthread caller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    QElapsedTimer clock;
    clock.start();

    const probes::ListenOutcome outcome = probes::ListenForScale(Ports({"COM1"}), observer, stop.get_token());

    // The 300 ms before the stop request plus 1500 ms to wind down.
    EXPECT_LT(clock.elapsed(), 300 + 1500);
    EXPECT_FALSE(outcome.found.has_value());
    EXPECT_EQ(outcome.portsListened, 1);
    // The port is free again for the next user.
    serial::SerialLink next;
    // An open link makes a port busy, so this succeeds only if the search has closed its own.
    next.OpenDevice(QStringLiteral("COM1"));
    EXPECT_TRUE(next.IsOpen());
}

}  // namespace
