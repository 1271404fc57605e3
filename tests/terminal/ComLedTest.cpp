// The lamps: which signal each takes, the message pump they run, the ring
// lamp's time, their pictures, and their life next to the port.
#include "terminal/widgets/ComLed.h"
#include "tests/support/TestEnvironment.h"
#include "tools/devsim/Device.h"
#include "tools/devsim/Personalities.h"

#include <QImage>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace serial;
using namespace terminal;

// Serves both as the list of test parameters and as the "other" signals in each test; a signal
// missing here is tested in neither role.
const TLedSignal kAllSignals[] = {lsCTS, lsDSR, lsRLSD, lsRing, lsTx, lsRx};

class ComLedSignal : public ::testing::TestWithParam<TLedSignal> {
protected:
    testsupport::IsolatedEnvironment env;
    testsupport::RecordingServices services;
};

TEST_P(ComLedSignal, TakesOnlyItsOwnSignalAndPumpsUnlessRing)
{
    const TLedSignal mine = GetParam();
    TComLed lamp;
    lamp.SetLedSignal(mine);
    // The ring lamp is expected to light without running the message pump; the other lamps pump
    // once for each signal of their own.
    const int pumpsPerSignal = mine == lsRing ? 0 : 1;

    for (const TLedSignal other : kAllSignals) {
        if (other == mine)
            continue;
        lamp.HandleSignal(other, true);
        EXPECT_FALSE(lamp.IsOn()) << "lit by signal " << other;
    }
    EXPECT_EQ(services.pumps, 0) << "a lamp pumped for a signal that is not its own";

    lamp.HandleSignal(mine, true);
    EXPECT_TRUE(lamp.IsOn());
    EXPECT_EQ(services.pumps, pumpsPerSignal);

    lamp.HandleSignal(mine, true);  // no change of state: still a pump
    EXPECT_EQ(services.pumps, 2 * pumpsPerSignal);

    // A ring lamp ignores a low line and goes off by its timer, so it is left out here. For the
    // others this is the third signal of their own, hence 3 pumps.
    if (mine != lsRing) {
        lamp.HandleSignal(mine, false);
        EXPECT_FALSE(lamp.IsOn());
        EXPECT_EQ(services.pumps, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, ComLedSignal, ::testing::ValuesIn(kAllSignals));

TEST(ComLedRing, GoesOffAfterItsTimeWithoutBeingProlonged)
{
    testsupport::IsolatedEnvironment env;
    testsupport::RecordingServices services;
    TComLed lamp;
    lamp.SetLedSignal(lsRing);
    // The lamp keeps its timer as a child object, which lets the test read the time left without
    // any access to the lamp's private parts.
    auto* timer = lamp.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);

    lamp.HandleSignal(lsRing, true);
    ASSERT_TRUE(lamp.IsOn());
    EXPECT_GT(timer->remainingTime(), TComLed::kRingMs / 2);

    // Sleeping does not run the event loop, so the timer cannot fire here, yet its remaining time
    // goes on falling.
    QThread::msleep(300);
    lamp.HandleSignal(lsRing, true);  // a second indication while lit
    lamp.HandleSignal(lsRing, false);  // and a line going low: neither counts
    EXPECT_TRUE(lamp.IsOn());
    // About 300 ms have gone, and 50 ms are allowed for timer inaccuracy. A restarted timer would
    // show nearly the full kRingMs and fail.
    EXPECT_LE(timer->remainingTime(), TComLed::kRingMs - 250) << "the second indication restarted the time";

    EXPECT_TRUE(testsupport::PumpUntil([&] { return !lamp.IsOn(); }, 5000));
}

QRgb CentreOf(TComLed& lamp)
{
    // grab() paints the widget into a pixmap without it being shown, so the lamp needs no window.
    const QImage image = lamp.grab().toImage();
    return image.pixel(image.width() / 2, image.height() / 2);
}

TEST(ComLedPicture, ShowsItsColourAndDiffersOnAndOff)
{
    testsupport::IsolatedEnvironment env;
    testsupport::RecordingServices services;
    struct Expected {
        TLedKind kind;
        int hueLow, hueHigh;  // of the lit lamp's centre
    };
    const Expected kinds[] = {{lkPurpleLight, 260, 310}, {lkYellowLight, 45, 65}, {lkRedLight, -15, 15}};
    for (const Expected& e : kinds) {
        TComLed lamp;
        lamp.resize(31, 31);
        lamp.SetKind(e.kind);
        lamp.SetLedSignal(lsTx);
        // Taken before the signal arrives, as the same lamp gives both pictures.
        const QColor off = QColor::fromRgb(CentreOf(lamp));
        lamp.HandleSignal(lsTx, true);
        const QColor on = QColor::fromRgb(CentreOf(lamp));

        // Red lies on both sides of hue 0. A hue of 350 becomes -10 and fits the range -15 to 15;
        // ranges that start above 0 are compared unchanged.
        int hue = on.hsvHue();
        if (hue > 180 && e.hueLow < 0)
            hue -= 360;
        EXPECT_GE(hue, e.hueLow) << "kind " << e.kind;
        EXPECT_LE(hue, e.hueHigh) << "kind " << e.kind;
        EXPECT_GT(on.value(), off.value() + 60) << "kind " << e.kind << ": on and off look alike";
    }
}

class ComLedOnPort : public ::testing::Test {
protected:
    testsupport::IsolatedEnvironment env;
    testsupport::RecordingServices services;
    // Declared after `env` because it needs the port directory. Members are destroyed in reverse
    // order, so the device goes before the directory is removed.
    devsim::Device device{env.PortsDir(), "COM1", devsim::MakeEcho()};
};

TEST_F(ComLedOnPort, TransmitAndReceiveFollowTheTraffic)
{
    TComPort port;
    TComLed tx, rx;
    tx.SetLedSignal(lsTx);
    rx.SetLedSignal(lsRx);
    tx.SetComPort(&port);
    rx.SetComPort(&port);
    port.OpenPort();

    bool txLitDuringWrite = false;
    // The lamp may be off again when WriteText returns, so its state is sampled at each pump
    // during the write, and one lit sample is enough.
    services.onPump = [&] { txLitDuringWrite = txLitDuringWrite || tx.IsOn(); };
    port.WriteText("ping");
    services.onPump = nullptr;
    EXPECT_TRUE(txLitDuringWrite);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !tx.IsOn(); }, 5000)) << "transmit stays lit after the write";

    ASSERT_TRUE(testsupport::PumpUntil([&] { return rx.IsOn(); }, 5000)) << "the echo did not light receive";
    // The receive lamp can light at the first echoed byte, so the test waits for all 4 bytes of
    // "ping" before reading. A shorter read would leave bytes queued, and the lamp check below
    // depends on an empty queue.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return port.WaitingCount() >= 4; }, 5000));
    EXPECT_EQ(port.ReadText(port.WaitingCount()), "ping");
    EXPECT_FALSE(rx.IsOn()) << "a read that empties the queue turns receive off";
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
}

TEST_F(ComLedOnPort, EitherMayGoFirst)
{
    // Held by pointer so that the test can destroy the port at a chosen moment, while a lamp is
    // still attached.
    auto port = std::make_unique<TComPort>();
    {
        TComLed early;
        early.SetLedSignal(lsTx);
        early.SetComPort(port.get());
    }  // a lamp gone before its port no longer hears it
    port->OpenPort();
    // Transmitting signals the attached lamps, so a lamp still registered after its destruction
    // would be called here.
    port->WriteText("x");

    TComLed late;
    late.SetComPort(port.get());
    port.reset();  // a port gone before its lamp
    // The port's destruction has to reset the lamp's pointer; otherwise the lamp would keep the
    // address of a dead object.
    EXPECT_EQ(late.ComPort(), nullptr);
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
}

}  // namespace
