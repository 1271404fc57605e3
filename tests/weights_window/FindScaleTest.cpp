// Find scale in the Weights window, against an in-process scale streaming on
// one of the ports: found and shown, its settings put on the terminal's port
// on request, and the search called off at once; nothing written to any
// device or to the settings.
#include "terminal/weights/ScaleFinder.h"
#include "terminal/weights/WeightsWindow.h"

#include "serial/backend/LoopDevice.h"
#include "tests/support/TestEnvironment.h"
#include "tools/devsim/SimulatedScale.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <gtest/gtest.h>

namespace terminal {
namespace {

using serial::backend::LoopLine;

// A search that finds nothing on a quiet port listens there for seconds.
constexpr int kSearchEndsMs = 60'000;
// Called off, the search lets its ports go within one read.
constexpr int kCancelEndsMs = 2'000;

struct FindScaleTest : ::testing::Test {
    FindScaleTest()
    {
        terminalLine->SetAnswer(LoopLine::Silent);
        quietLine->SetAnswer(LoopLine::Silent);
        port.OnRxChar = [this](int) { port.ReadText(port.WaitingCount()); };
        port.SetPort("COM1");
        window.show();
    }
    bool Found() const { return finder.StatusText().startsWith("Found"); }
    bool Listening() const { return finder.StatusText().startsWith("Listening on"); }
    bool SettingsWritten() const
    {
        return !QDir(env.SettingsDir()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    testsupport::IsolatedEnvironment env;
    testsupport::RecordingServices services;
    std::shared_ptr<LoopLine> terminalLine = LoopLine::Of("terminal");
    std::shared_ptr<LoopLine> quietLine = LoopLine::Of("quiet");
    serial::TComPort port;
    WeightsWindow window{&port};
    ScaleFinder& finder = *window.Finder();
};

TEST_F(FindScaleTest, FindsTheStreamingScaleAndPutsItsSettingsOnTheTerminalsOpenPort)
{
    devsim::StreamingScaleOptions options;
    options.line = {2400, 7, 'E', 1};
    options.weight = 1234;
    const auto scale = devsim::SimulatedScale::Attach("bench", options);
    ASSERT_TRUE(env.MapPort("COM1", "loop://terminal"));
    ASSERT_TRUE(env.MapPort("COM5", "scale://bench"));
    port.OpenPort();
    EXPECT_FALSE(finder.UseButton()->isVisible());

    finder.FindButton()->click();
    EXPECT_EQ(finder.FindButton()->text(), "Cancel");
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !finder.Searching(); }, kSearchEndsMs));

    const QString shown = finder.StatusText();
    EXPECT_TRUE(shown.startsWith("Found a scale on COM5 at 2400 baud, 7E1, sending comma status line: "))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains("  12.34 kg")) << shown.toStdString();
    EXPECT_EQ(finder.FindButton()->text(), "Find scale");
    ASSERT_TRUE(finder.UseButton()->isVisible());

    finder.UseButton()->click();
    EXPECT_EQ(port.Port(), "COM5");
    EXPECT_EQ(port.BaudRate(), serial::br2400);
    EXPECT_EQ(port.DataBits(), serial::dbSeven);
    EXPECT_EQ(port.Parity().Bits, serial::prEven);
    EXPECT_EQ(port.StopBits(), serial::sbOneStopBit);
    EXPECT_EQ(finder.StatusText(), "The terminal's port is now COM5, 2400 baud, 7E1.");
    // Open before, the port is open on the scale now, and the window follows it.
    EXPECT_TRUE(port.Connected());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return window.Session().Latest().has_value(); }, 5000));
    EXPECT_EQ(window.Session().Latest()->value->Text(), "12.34");

    EXPECT_TRUE(scale->Heard().isEmpty());
    EXPECT_TRUE(terminalLine->Written().empty());
    EXPECT_FALSE(SettingsWritten());
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
}

TEST_F(FindScaleTest, NothingFoundSaysWhatWasListenedOnAndThatTheTerminalsOpenPortWasSkipped)
{
    ASSERT_TRUE(env.MapPort("COM1", "loop://terminal"));
    port.OpenPort();

    finder.FindButton()->click();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !finder.Searching(); }, kSearchEndsMs));

    EXPECT_EQ(finder.StatusText(), "No scale found: listened on 0 ports, skipped 1 port in use. COM1 is open in "
                                   "the terminal, so it was skipped: close it to search it too.");
    EXPECT_FALSE(finder.UseButton()->isVisible());
    EXPECT_EQ(port.Port(), "COM1");
    EXPECT_TRUE(terminalLine->Written().empty());
}

TEST_F(FindScaleTest, CancelAndClosingEndTheSearchAtOnceAndTheWindowStaysUsable)
{
    ASSERT_TRUE(env.MapPort("COM2", "loop://quiet"));
    const auto cancelled = [&] { return testsupport::PumpUntil([&] { return !finder.Searching(); }, kCancelEndsMs); };

    finder.FindButton()->click();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Listening(); }, kCancelEndsMs));
    EXPECT_TRUE(finder.StatusText().startsWith("Listening on COM2 at ")) << finder.StatusText().toStdString();
    finder.FindButton()->click();
    ASSERT_TRUE(cancelled());
    EXPECT_EQ(finder.StatusText(), "Search cancelled.");
    EXPECT_EQ(finder.FindButton()->text(), "Find scale");
    EXPECT_TRUE(finder.FindButton()->isEnabled());

    // Again, and then the window closed while it listens.
    finder.FindButton()->click();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Listening(); }, kCancelEndsMs));
    window.close();
    ASSERT_TRUE(cancelled());

    // And a window destroyed while it listens waits for its search only that long.
    auto other = std::make_unique<WeightsWindow>(&port);
    other->show();
    other->Finder()->FindButton()->click();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return other->Finder()->StatusText().startsWith("Listening on"); },
                                       kCancelEndsMs));
    QElapsedTimer clock;
    clock.start();
    other.reset();
    EXPECT_LT(clock.elapsed(), kCancelEndsMs);

    EXPECT_TRUE(quietLine->Written().empty());
    EXPECT_FALSE(SettingsWritten());
}

}  // namespace
}  // namespace terminal
