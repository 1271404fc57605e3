// The GUI thread never waits on a device: neither while the port waits for
// a device that went away (a local one, a network server gone or silent)
// nor when "Close" ends that wait.
#include "EventLoopStalls.h"
#include "tests/net/LoopbackListener.h"
#include "tests/terminal/FormFixture.h"

#include <QDir>
#include <QFile>

namespace {

using terminaltest::FormTest;

// The bound is the behaviour: a 20 ms stall is the most a user does not notice.
// A loaded machine under the sanitizers stalls now and then on its own (page
// faults, the allocator) beyond what the run queue accounts for: one such gap
// per window is let pass, under a looser cap. A wait of the port's would not
// hide there: it comes with every look, six of them per window, or lasts far
// longer (a reconnect waited on for 125 ms per look, "Close" for the rest of
// a network attempt, up to 3 s).
constexpr qint64 kStallMs = 20;
constexpr qsizetype kStrayStalls = 1;
constexpr qint64 kStrayStallCapMs = 100;
// Long enough for several looks for the device (one each 250 ms).
constexpr int kWaitingMs = 1600;
constexpr int kAfterCloseMs = 300;
constexpr int kSettleMs = 300;

enum class Gone { LocalDevice, ServerGone, ServerSilent };

struct Case {
    const char* what;
    Gone gone;
};

class ReconnectStall : public FormTest, public ::testing::WithParamInterface<Case> {
protected:
    void LinkCom7(const QString& target)
    {
        const QString entry = QDir(env.PortsDir()).filePath("COM7");
        QFile::remove(entry);
        ASSERT_TRUE(QFile::link(target, entry));
    }
    void LoseLocalDevice()
    {
        devsim::Device& device = AddDevice("COM1", devsim::MakeSilent());
        OpenPort();
        device.Vanish();
        RemoveDevice(device);
    }
    // A tcp:// port whose server then ends the connection and stops listening.
    void LoseServer()
    {
        auto server = std::make_unique<nettest::LoopbackListener>();
        LinkCom7(QStringLiteral("tcp://127.0.0.1:%1").arg(server->Port()));
        form->ComPort->SetPort("COM7");
        OpenPort();
        ASSERT_GE(server->Accept(5000), 0);
    }

    nettest::LoopbackListener silent_;  // takes connections and never says a word
};

TEST_P(ReconnectStall, TheEventLoopRunsOnWhileThePortWaitsAndWhenCloseEndsTheWait)
{
    if (GetParam().gone == Gone::LocalDevice)
        LoseLocalDevice();
    else
        LoseServer();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return form->ComPort->WaitingForDevice(); }, 5000));
    if (GetParam().gone == Gone::ServerSilent)
        LinkCom7(QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent_.Port()));

    // The window's own repaint after the loss (title, lamps) is over first.
    testsupport::PumpUntil([] { return false; }, kSettleMs);

    faulttest::EventLoopStalls stalls;
    testsupport::PumpUntil([] { return false; }, kWaitingMs);
    EXPECT_LE(stalls.CountOverMs(kStallMs), kStrayStalls) << "while waiting";
    EXPECT_LE(stalls.LongestMs(), kStrayStallCapMs) << "while waiting";
    EXPECT_TRUE(form->ComPort->WaitingForDevice());
    if (GetParam().gone == Gone::ServerSilent) {
        EXPECT_GE(silent_.Accept(0), 0) << "no look reached the server";
    }

    stalls.Restart();
    form->Button_Open->click();
    EXPECT_FALSE(form->ComPort->Connected());
    EXPECT_EQ(Caption(), "Open");
    testsupport::PumpUntil([] { return false; }, kAfterCloseMs);
    EXPECT_LE(stalls.CountOverMs(kStallMs), kStrayStalls) << "at Close";
    EXPECT_LE(stalls.LongestMs(), kStrayStallCapMs) << "at Close";
    EXPECT_EQ(services.errors.size(), 1) << services.errors.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Devices, ReconnectStall,
                         ::testing::Values(Case{"local_device", Gone::LocalDevice},
                                           Case{"server_gone", Gone::ServerGone},
                                           Case{"server_silent", Gone::ServerSilent}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
