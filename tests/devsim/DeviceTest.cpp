// The simulated device itself: its link, the raw line, line settings read
// through the master, the send queue and vanishing.
#include "tests/devsim/SlaveEnd.h"
#include "tests/support/TestEnvironment.h"
#include "tools/devsim/Device.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using devsim::Device;
using devsim::Line;
using devsimtest::SlaveEnd;

class DeviceTest : public ::testing::Test {
protected:
    QString LinkPath(const QString& com) const { return QDir(env_.PortsDir()).filePath(com); }
    QString LinkTarget(const QString& com) const { return QFile::symLinkTarget(LinkPath(com)); }
    bool LinkExists(const QString& com) const { return QFileInfo(LinkPath(com)).isSymLink(); }

    testsupport::IsolatedEnvironment env_;
};

TEST_F(DeviceTest, PublishesItsSlaveUnderTheComNameAndRemovesTheLinkWhenDestroyed)
{
    {
        Device device(env_.PortsDir(), "COM4", devsim::MakeSilent());
        EXPECT_EQ(device.ComName(), "COM4");
        EXPECT_TRUE(device.SlavePath().startsWith("/dev/pts/"));
        EXPECT_EQ(LinkTarget("COM4"), device.SlavePath());
        SlaveEnd slave(LinkPath("COM4"));
        EXPECT_TRUE(slave.IsOpen());
    }
    EXPECT_FALSE(LinkExists("COM4"));
}

TEST_F(DeviceTest, ReplacesAnExistingEntryButNeverRemovesALinkThatIsNoLongerItsOwn)
{
    ASSERT_EQ(::symlink("/nonexistent/tty", QFile::encodeName(LinkPath("COM2")).constData()), 0);
    auto first = std::make_unique<Device>(env_.PortsDir(), "COM2", devsim::MakeSilent());
    EXPECT_EQ(LinkTarget("COM2"), first->SlavePath());

    Device second(env_.PortsDir(), "COM2", devsim::MakeSilent());
    EXPECT_EQ(LinkTarget("COM2"), second.SlavePath());
    first.reset();
    EXPECT_EQ(LinkTarget("COM2"), second.SlavePath());
    // Only the link itself is in the directory: no temporary entry left behind.
    EXPECT_EQ(QDir(env_.PortsDir()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList {"COM2"});
}

TEST_F(DeviceTest, ThrowsWhenTheLinkCannotBeMade)
{
    EXPECT_THROW(Device(env_.PortsDir() + "/missing", "COM1", devsim::MakeSilent()), std::runtime_error);
}

TEST_F(DeviceTest, EchoPassesEveryByteValueUnchangedBothWays)
{
    Device device(env_.PortsDir(), "COM1", devsim::MakeEcho());
    SlaveEnd slave(LinkPath("COM1"));
    ASSERT_TRUE(slave.SetLine(9600));
    // Every value, with CR LF, ^C, ^S/^Q, DEL and NUL in it: a line that is not
    // fully raw changes or swallows some of them.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    all += "\r\n\r";
    ASSERT_TRUE(slave.Write(all));
    EXPECT_EQ(slave.ReadUntil(all.size(), 5000), all);
    EXPECT_TRUE(device.WaitReceived(all.size(), 5000));
    EXPECT_EQ(device.Received(), all);
    EXPECT_FALSE(device.WaitReceived(all.size() + 1, 50));
    device.ClearReceived();
    EXPECT_TRUE(device.Received().isEmpty());
}

TEST_F(DeviceTest, ReadsTheRateAndStopBitsTheProgramSet)
{
    // A pty keeps 8 data bits and no parity whatever is set, so only these show.
    const Line lines[] = {{9600, 8, 'N', 1}, {4800, 8, 'N', 2}, {14400, 8, 'N', 2}, {1200, 8, 'N', 1}};
    Device device(env_.PortsDir(), "COM1", devsim::MakeSilent());
    EXPECT_EQ(device.CurrentLine().baud, devsim::kIdleBaud);
    SlaveEnd slave(LinkPath("COM1"));
    for (const Line& line : lines) {
        ASSERT_TRUE(slave.SetLine(line.baud, line.dataBits, line.parity, line.stopBits));
        EXPECT_TRUE(device.CurrentLine() == line) << line.baud << " " << line.stopBits;
    }
}

TEST_F(DeviceTest, RecordsEachDistinctRateOnceEvenWhenNothingIsSent)
{
    Device device(env_.PortsDir(), "COM1", devsim::MakeSilent());
    SlaveEnd slave(LinkPath("COM1"));
    // Nobody asks the device for its line here: its own ticks must notice.
    for (const int rate : {9600, 14400, 9600, 250000, 4800}) {
        ASSERT_TRUE(slave.SetLine(rate));
        EXPECT_TRUE(testsupport::PumpUntil([&] {
            const auto seen = device.RatesSeen();
            return std::find(seen.begin(), seen.end(), rate) != seen.end();
        }, 2000)) << rate;
    }
    EXPECT_EQ(device.RatesSeen(), (std::vector<int> {9600, 14400, 250000, 4800}));
}

TEST_F(DeviceTest, KeepsWhatThePtyCannotTakeYetAndDeliversAllOfItInOrder)
{
    Device device(env_.PortsDir(), "COM1", devsim::MakeSilent());
    SlaveEnd slave(LinkPath("COM1"));
    // Far more than a pty holds, sent while nobody reads.
    QByteArray big;
    for (int i = 0; big.size() < 1024 * 1024; ++i)
        big += QByteArray::number(i) + ',';
    device.Send(big);
    EXPECT_GT(device.Unread(), 0);
    EXPECT_EQ(slave.ReadUntil(big.size(), 20000), big);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return device.Unread() == 0; }, 2000));
}

TEST_F(DeviceTest, SendsLaterBytesByDueTimeAfterImmediateOnes)
{
    Device device(env_.PortsDir(), "COM1", devsim::MakeSilent());
    SlaveEnd slave(LinkPath("COM1"));
    device.SendLater(200, "C");
    device.SendLater(100, "B1");
    device.SendLater(100, "B2");
    device.Send("A");
    EXPECT_EQ(slave.ReadUntil(6, 5000), "AB1B2C");
}

TEST_F(DeviceTest, VanishingHangsUpTheProgramSideAndRemovesTheLink)
{
    Device device(env_.PortsDir(), "COM1", devsim::MakeEcho());
    SlaveEnd slave(LinkPath("COM1"));
    ASSERT_TRUE(slave.SetLine(9600));
    device.Vanish();
    EXPECT_TRUE(device.Vanished());
    EXPECT_FALSE(LinkExists("COM1"));
    EXPECT_EQ(slave.ReadFor(2000), QByteArray());
    EXPECT_TRUE(slave.HungUp());
    // Afterwards the device takes and keeps nothing.
    device.Send("more");
    device.SendLater(0, "more");
    EXPECT_EQ(device.Unread(), 0);
    EXPECT_FALSE(slave.Write("x"));
}

}  // namespace
