#include "serial/SerialLink.h"
#include "tests/serial/SerialTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tools/devsim/Device.h"
#include "tools/devsim/Personalities.h"

#include <QThread>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

using namespace serial;
using testsupport::MillisecondsOf;

namespace {

class SerialLinkTest : public ::testing::Test {
protected:
    testsupport::IsolatedEnvironment env;

    std::unique_ptr<devsim::Device> Device(std::unique_ptr<devsim::Personality> p)
    {
        // Puts the simulated device into the port map as COM1. The caller must keep the returned
        // object for as long as the link is to have a far end.
        return std::make_unique<devsim::Device>(env.PortsDir(), "COM1", std::move(p));
    }
    // COM1 as a loop:// line that keeps what is written and gives nothing back.
    std::shared_ptr<backend::LoopLine> SilentLine()
    {
        auto line = serialtest::MapLoop(env, "COM1");
        // A loop line otherwise gives back what is written, and a test waiting for a time-out
        // would read its own bytes.
        line->SetAnswer(backend::LoopLine::Silent);
        return line;
    }
    // An open link at 9600 8N1 on COM1, with `bytes` already arrived.
    std::unique_ptr<SerialLink> OpenWith(const std::function<void(const QByteArray&)>& send, const QByteArray& bytes)
    {
        auto link = std::make_unique<SerialLink>();
        link->OpenDevice("COM1");
        link->Configure(9600, 8, 'N', 0, false, false);
        EXPECT_EQ(link->LastErrorCode(), 0) << link->LastErrorText().toStdString();
        // With no bytes nothing is sent or awaited, and the link comes back idle. Otherwise
        // WaitReadable proves only that the burst has begun.
        if (!bytes.isEmpty()) {
            send(bytes);
            EXPECT_TRUE(link->WaitReadable(2000));
            QThread::msleep(50);  // let every byte of the burst arrive
        }
        return link;
    }
    std::unique_ptr<SerialLink> OpenWith(devsim::Device& dev, const QByteArray& bytes)
    {
        // The far end is captured by reference, so the callback must not outlive this call.
        // OpenWith runs it at most once, before returning.
        return OpenWith([&](const QByteArray& b) { dev.Send(b); }, bytes);
    }
    std::unique_ptr<SerialLink> OpenWith(backend::LoopLine& line, const QByteArray& bytes)
    {
        return OpenWith([&](const QByteArray& b) { serialtest::Send(line, b); }, bytes);
    }
};

TEST_F(SerialLinkTest, EveryTransferOnALinkThatIsNotOpenSets9994)
{
    SerialLink link;
    const std::function<void()> transfers[] = {
        [&] { EXPECT_FALSE(link.WaitWritable(10)); },
        [&] { EXPECT_FALSE(link.WaitReadable(10)); },
        [&] { link.PutText("x"); },
        [&] { link.PutByte(6); },
        [&] { EXPECT_EQ(link.TakeByte(10), 0); },
        [&] { EXPECT_TRUE(link.TakeCount(3, 10).isEmpty()); },
        [&] { EXPECT_TRUE(link.TakeUntil(10, "\r").isEmpty()); },
        [&] { link.Configure(9600, 8, 'N', 0, false, false); },
    };
    for (const auto& transfer : transfers) {
        transfer();
        EXPECT_EQ(link.LastErrorCode(), 9994);
        EXPECT_EQ(link.LastErrorText(), "Instance not yet connected");
    }
    // Kept out of the table because only its result is checked here, not an error code.
    EXPECT_EQ(link.PendingCount(), 0);

    link.OpenDevice("COM4");  // absent: the system's error number and text
    EXPECT_EQ(link.LastErrorCode(), ENOENT);
    EXPECT_EQ(link.LastErrorText(), "No such file or directory");
    // A failed open leaves the link closed, so the next transfer replaces the system's number with
    // 9994.
    link.PutText("x");
    EXPECT_EQ(link.LastErrorCode(), 9994);
}

TEST_F(SerialLinkTest, SilentDeviceTimesOutWith9997)
{
    auto line = SilentLine();
    auto link = OpenWith(*line, {});
    EXPECT_TRUE(link->WaitWritable(250));
    link->PutText("\xC3\x04\x00\x01\x01\xC3\x02");
    EXPECT_EQ(link->LastErrorCode(), 0);
    EXPECT_EQ(link->LastErrorText(), "OK");
    EXPECT_FALSE(link->WaitReadable(100));
    // A received NUL would also come back as 0; only the error code tells it from a time-out.
    EXPECT_EQ(link->TakeByte(50), 0);
    EXPECT_EQ(link->LastErrorCode(), 9997);
    EXPECT_EQ(link->LastErrorText(), "Timeout during operation");
    EXPECT_TRUE(link->TakeCount(2, 50).isEmpty());
    EXPECT_EQ(link->LastErrorCode(), 9997);
    // Asking for nothing succeeds at once and clears the 9997 left by the call before. An empty
    // result alone therefore does not mean failure.
    EXPECT_EQ(link->TakeCount(0, 50), QByteArray());
    EXPECT_EQ(link->LastErrorCode(), 0);
}

TEST_F(SerialLinkTest, BytesThatCameWithATakenByteWaitInOrder)
{
    auto line = SilentLine();
    // The literal is split because a hex escape takes in every hex digit that follows, and A to D
    // are hex digits.
    auto link = OpenWith(*line, "\x06" "ABCD");
    EXPECT_EQ(link->TakeByte(50), 0x06);
    EXPECT_EQ(link->PendingCount(), 4);
    EXPECT_EQ(link->TakeCount(link->PendingCount(), 100), "ABCD");
    EXPECT_EQ(link->PendingCount(), 0);
}

TEST_F(SerialLinkTest, TakeUntilKeepsWhatFollowsTheTerminatorAndEverythingOnTimeOut)
{
    auto line = SilentLine();
    auto link = OpenWith(*line, "1234\rXY");
    // Of the seven bytes sent, four are returned, the CR is consumed and dropped, and two stay
    // pending.
    EXPECT_EQ(link->TakeUntil(600, "\r"), "1234");
    EXPECT_EQ(link->PendingCount(), 2);
    EXPECT_EQ(link->TakeCount(2, 100), "XY");

    line->Send("ABCDEFG");
    // No CR comes, so the result is empty, but all seven bytes stay pending and can still be taken
    // by count.
    EXPECT_TRUE(link->TakeUntil(200, "\r").isEmpty());
    EXPECT_EQ(link->LastErrorCode(), 9997);
    EXPECT_EQ(link->PendingCount(), 7);
    EXPECT_EQ(link->TakeCount(7, 100), "ABCDEFG");
}

TEST_F(SerialLinkTest, TakeUntilIsBoundedAgainstAStreamWithoutTerminator)
{
    auto dev = Device(devsim::MakeStreamer("abc", -1, 2000));
    auto link = OpenWith(*dev, {});
    QByteArray line;
    // The stream holds no CR and does not pause for long, so waiting for silence would not end the
    // call. It must still give up with the time-out code, well within 3 s.
    const qint64 took = MillisecondsOf([&] { line = link->TakeUntil(600, "\r", 4096, 1000); });
    EXPECT_TRUE(line.isEmpty());
    EXPECT_EQ(link->LastErrorCode(), 9997);
    EXPECT_LT(took, 3000);
    EXPECT_GT(link->PendingCount(), 0);  // kept, as on any time-out
}

TEST_F(SerialLinkTest, AFailedTakeCountDropsItsBytes)
{
    auto line = SilentLine();
    auto link = OpenWith(*line, "AB");
    // Two of five bytes came. Unlike TakeUntil, a TakeCount that times out throws away what it
    // had, so the later read gives "C" and not "A".
    EXPECT_TRUE(link->TakeCount(5, 100).isEmpty());
    EXPECT_EQ(link->LastErrorCode(), 9997);
    EXPECT_EQ(link->PendingCount(), 0);
    line->Send("C");
    EXPECT_EQ(link->TakeCount(1, 1000), "C");
}

TEST_F(SerialLinkTest, EachPieceGetsTheLimitAfresh)
{
    auto dev = Device(devsim::MakeSilent());
    auto link = OpenWith(*dev, {});
    // Due at 150, 300, 450 and 600 ms. With a single limit of 300 ms for the whole call, the third
    // byte would already be too late.
    for (int i = 0; i < 4; ++i)
        dev->SendLater(150 * (i + 1), "x");
    // Four bytes 150 ms apart, 600 ms in all, each within 300 ms of the last.
    EXPECT_EQ(link->TakeCount(4, 300), "xxxx");
}

TEST_F(SerialLinkTest, OpenIsExclusiveAndFreeingReleasesTheDevice)
{
    auto line = serialtest::MapLoop(env, "COM1");  // gives back what is written
    auto link = OpenWith(*line, {});
    SerialLink second;
    second.OpenDevice("COM1");
    // The link in `link` holds the port, so a second open fails even within the same process.
    // While it is held, PortPresent also answers no; the trailing colon names the same port.
    EXPECT_EQ(second.LastErrorCode(), EWOULDBLOCK);
    EXPECT_FALSE(PortPresent("COM1:"));

    link->PutText("ping\r");
    EXPECT_EQ(link->TakeUntil(1000, "\r"), "ping");
    // Destroying the link is enough to release the port; there is no separate close.
    link.reset();
    EXPECT_TRUE(PortPresent("COM1:"));
}

TEST_F(SerialLinkTest, ConfiguresTheLineAsAsked)
{
    auto line = SilentLine();
    auto link = OpenWith(*line, {});
    // The loop line keeps every setting as given, so all of them are checked.
    struct Case { int baud; int bits; char parity; int stop; int stopBits; backend::Parity lineParity; };
    // `stop` is the argument passed in and `stopBits` the count expected on the line: 0 gives one,
    // 2 gives two.
    const Case cases[] = {
        {600, 8, 'N', 0, 1, backend::Parity::None},
        {56000, 8, 'N', 0, 1, backend::Parity::None},  // no Bnnn constant for it
        {128000, 7, 'E', 2, 2, backend::Parity::Even},
    };
    for (const Case& c : cases) {
        link->Configure(c.baud, c.bits, c.parity, c.stop, false, false);
        EXPECT_EQ(link->LastErrorCode(), 0);
        // Must stop the test when nothing has been set, because the checks below dereference the
        // settings.
        ASSERT_TRUE(line->Settings());
        EXPECT_EQ(line->Settings()->baud, c.baud);
        EXPECT_EQ(line->Settings()->stopBits, c.stopBits == 2 ? backend::StopBits::Two : backend::StopBits::One);
        EXPECT_EQ(line->Settings()->dataBits, c.bits);
        EXPECT_EQ(line->Settings()->parity, c.lineParity);
    }
}

TEST_F(SerialLinkTest, DeviceThatVanishesMidReadEndsEveryWaitAtOnce)
{
    auto dev = Device(devsim::MakeVanishing("v", 10));
    auto link = OpenWith(*dev, {});
    EXPECT_EQ(link->TakeCount(10, 2000), QByteArray(10, 'v'));
    // The waits below are only meaningful once the device is really gone, so this holds the test
    // until then.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return dev->Vanished(); }, 3000));
    const double cpu = testsupport::ProcessCpuSeconds();
    // Twenty waits of 200 ms would need 4 s if each ran out. Staying under 2 s shows that they end
    // early, and the CPU bound below shows that they do not spin.
    EXPECT_LT(MillisecondsOf([&] {
                  for (int i = 0; i < 20; ++i)
                      EXPECT_FALSE(link->WaitReadable(200));
              }),
              2000);
    EXPECT_EQ(link->LastErrorCode(), EIO);
    EXPECT_LT(testsupport::ProcessCpuSeconds() - cpu, 0.5);
    link->PutText("x");
    // Writing must fail too, but the test does not fix which code it leaves.
    EXPECT_NE(link->LastErrorCode(), 0);
}

}  // namespace
