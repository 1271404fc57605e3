// The terminal port's device pulled and plugged in again: one box, dark
// lamps, the port waits without burning CPU and comes back by itself with
// the same settings; "Close" ends the wait.
#include "IdleCpu.h"
#include "serial/SerialLink.h"
#include "tests/terminal/FormFixture.h"
#include "terminal/widgets/ComLed.h"

namespace {

using terminaltest::FormTest;

class Reconnect : public FormTest {
protected:
    void OpenAt2400Streaming()
    {
        form->ComPort->SetBaudRate(serial::br2400);
        device_ = &AddDevice("COM1", devsim::MakeStreamer("W25.130\r\n", -1, 200));
        OpenPort();
        ASSERT_TRUE(WaitForLines(2));
    }
    // Gone from the machine, as an adapter that is pulled.
    void Drop(devsim::Device& device)
    {
        device.Vanish();
        RemoveDevice(device);
    }
    void Pull()
    {
        const qsizetype reported = services.errors.size();
        Drop(*device_);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return services.errors.size() > reported; }, 5000));
    }
    bool BackWithin(int timeoutMs)
    {
        return testsupport::PumpUntil([&] { return !form->ComPort->WaitingForDevice(); }, timeoutMs);
    }

    devsim::Device* device_ = nullptr;
};

TEST_F(Reconnect, APulledDeviceComesBackUnderItsNameWithTheSameSettings)
{
    OpenAt2400Streaming();
    Pull();
    const int logged = form->Memo->LineCount();
    const QList<QByteArray> before = Lines();

    EXPECT_EQ(services.errors.size(), 1);
    EXPECT_TRUE(form->ComPort->WaitingForDevice());
    EXPECT_EQ(form->windowTitle(), "Zorvalt - COM1: waiting for the device");
    EXPECT_EQ(Caption(), "Close");
    for (const terminal::TComLed* lamp : form->ComLeds)
        EXPECT_FALSE(lamp->IsOn());
    EXPECT_LT(faulttest::CpuSecondsOver(faulttest::kRestMs), faulttest::kRestingCpuSeconds);

    devsim::Device& back = AddDevice("COM1", devsim::MakeSilent());  // a new pty behind the same entry
    ASSERT_TRUE(BackWithin(3000));
    EXPECT_EQ(form->windowTitle(), "Zorvalt");
    EXPECT_EQ(Caption(), "Close");
    EXPECT_EQ(back.CurrentLine().baud, 2400);
    back.Send("back\r\n");
    ASSERT_TRUE(WaitForLines(logged + 1));
    EXPECT_EQ(Lines().back(), "back<CR><LF>");
    EXPECT_EQ(Lines().mid(0, before.size()), before) << "lines from before the unplug were lost";
    EXPECT_EQ(services.errors.size(), 1) << services.errors.join('\n').toStdString();
}

// A device that keeps dropping while its loss is on screen: the box's own
// event loop must not take it back, lose it again and stack a box per drop.
TEST_F(Reconnect, AFlappingDeviceIsReportedOncePerLoss)
{
    services.whileErrorOpen = [&] {
        if (services.errors.size() != 1)
            return;  // the device flaps under the first box only
        for (int flap = 0; flap < 3; ++flap) {
            devsim::Device& back = AddDevice("COM1", devsim::MakeSilent());
            BackWithin(1500);  // time enough for the port to take it back, were it looking
            Drop(back);
            testsupport::PumpUntil([&] { return form->ComPort->WaitingForDevice(); }, 3000);
        }
        device_ = &AddDevice("COM1", devsim::MakeSilent());  // back for good before the box is closed
    };
    OpenAt2400Streaming();
    Pull();
    EXPECT_EQ(services.deepestErrors, 1);
    ASSERT_EQ(services.errors.size(), 1) << services.errors.join('\n').toStdString();
    EXPECT_THAT(services.errors[0].toStdString(), terminaltest::PortError("ReadFile function failed"));

    // Once the box is closed the port takes the device back, and its next
    // loss is a loss of its own.
    ASSERT_TRUE(BackWithin(3000));
    Pull();
    EXPECT_EQ(services.errors.size(), 2) << services.errors.join('\n').toStdString();
    EXPECT_EQ(services.deepestErrors, 1);
    EXPECT_TRUE(form->ComPort->WaitingForDevice());
}

TEST_F(Reconnect, CloseEndsTheWait)
{
    OpenAt2400Streaming();
    Pull();
    form->Button_Open->click();
    EXPECT_FALSE(form->ComPort->Connected());
    EXPECT_FALSE(form->ComPort->WaitingForDevice());
    EXPECT_EQ(Caption(), "Open");
    EXPECT_EQ(form->windowTitle(), "Zorvalt");

    devsim::Device& back = AddDevice("COM1", devsim::MakeSilent());
    testsupport::PumpUntil([] { return false; }, 1000);
    EXPECT_FALSE(form->ComPort->Connected());
    EXPECT_TRUE(back.RatesSeen().empty()) << "the port set up a device after Close";
    EXPECT_TRUE(serial::PortPresent("COM1"));
    EXPECT_EQ(services.errors.size(), 1);
}

}  // namespace
