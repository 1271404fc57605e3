// The personalities that send on their own: they wait for the program to
// configure the line, send exactly what they were told, and the vanishing one
// hangs up after the program has read it all.
#include "tests/devsim/SlaveEnd.h"
#include "tests/support/TestEnvironment.h"
#include "tools/devsim/Device.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <algorithm>

namespace {

using devsimtest::SlaveEnd;

QByteArray Repeated(const QByteArray& pattern, int total)
{
    QByteArray bytes;
    while (bytes.size() < total)
        bytes += pattern;
    bytes.truncate(total);
    return bytes;
}

class StreamingTest : public ::testing::Test {
protected:
    QString LinkPath() const { return QDir(env_.PortsDir()).filePath("COM1"); }
    testsupport::IsolatedEnvironment env_;
};

TEST_F(StreamingTest, StreamerWaitsForTheProgramThenSendsExactlyTheTotal)
{
    const QByteArray pattern = "0123456789\r\n";
    const int total = 200000;  // several times what a pty holds
    devsim::Device device(env_.PortsDir(), "COM1", devsim::MakeStreamer(pattern, total, 0));
    SlaveEnd slave(LinkPath());
    EXPECT_EQ(slave.ReadFor(200), QByteArray()) << "sent before the line was configured";
    ASSERT_TRUE(slave.SetLine(115200));
    EXPECT_EQ(slave.ReadUntil(total, 20000), Repeated(pattern, total));
    EXPECT_EQ(slave.ReadFor(100), QByteArray());
}

TEST_F(StreamingTest, PacedStreamerTakesAtLeastItsRate)
{
    // 400 bytes at 1000 bytes/s cannot all be there in less than 0.4 s; the
    // bound is loose so only a stream that ignores its rate fails.
    devsim::Device device(env_.PortsDir(), "COM1", devsim::MakeStreamer("x", 400, 1000));
    SlaveEnd slave(LinkPath());
    ASSERT_TRUE(slave.SetLine(9600));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(slave.ReadUntil(400, 20000).size(), 400);
    EXPECT_GE(timer.elapsed(), 250);
}

TEST_F(StreamingTest, APacedStreamNobodyReadsKeepsBoundedMemoryAndGoesOn)
{
    // Megabytes a second: unbounded, the queue would pass the bound within
    // a tenth of the time watched.
    const QByteArray pattern = "0123456789";
    devsim::Device device(env_.PortsDir(), "COM1", devsim::MakeStreamer(pattern, -1, 20'000'000));
    SlaveEnd slave(LinkPath());
    ASSERT_TRUE(slave.SetLine(115200));
    long long most = 0;
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < 500) {
        most = std::max(most, device.Unread());
        QThread::msleep(10);
    }
    EXPECT_GT(most, 0);
    EXPECT_LT(most, 1024 * 1024);

    // Reading again gets the stream going on, beyond what was held back;
    // bytes lost to the overrun leave a gap, never a byte of anything else.
    const int wanted = static_cast<int>(most) + 512 * 1024;
    const QByteArray later = slave.ReadUntil(wanted, 5000);
    EXPECT_EQ(later.size(), wanted);
    EXPECT_TRUE(std::all_of(later.begin(), later.end(), [&](char c) { return pattern.contains(c); }));
}

TEST_F(StreamingTest, VanishingDeviceDeliversItsBytesThenHangsUp)
{
    const QByteArray pattern = "ABCDEFG";
    const int before = 100000;
    devsim::Device device(env_.PortsDir(), "COM1", devsim::MakeVanishing(pattern, before));
    SlaveEnd slave(LinkPath());
    ASSERT_TRUE(slave.SetLine(9600));
    // A program slow to read: a device that hung up before the program had
    // read everything would lose what was still in the pty.
    QThread::msleep(300);
    EXPECT_EQ(slave.ReadUntil(before + 1, 20000), Repeated(pattern, before));
    EXPECT_TRUE(slave.HungUp());
    EXPECT_TRUE(device.Vanished());
    EXPECT_FALSE(QFileInfo(LinkPath()).isSymLink());
}

TEST_F(StreamingTest, StreamingScaleSendsGarbageAtAnotherRateAndItsFramesAtItsOwn)
{
    devsim::StreamingScaleOptions o;
    o.line = {4800, 8, 'N', 1};
    o.format = devsim::FrameFormat::BalanceReply;
    o.weight = 10000;
    devsim::Device device(env_.PortsDir(), "COM1", devsim::MakeStreamingScale(o));
    SlaveEnd slave(LinkPath());
    EXPECT_EQ(slave.ReadFor(200), QByteArray()) << "sent before the line was configured";
    const QByteArray frame = "S S     100.00 kg\r\n";

    ASSERT_TRUE(slave.SetLine(9600));
    const QByteArray garbage = slave.ReadFor(1000);
    EXPECT_FALSE(garbage.isEmpty());
    EXPECT_FALSE(garbage.contains("100.00")) << garbage.toHex(' ').toStdString();

    // The scale hears of the new rate within a tick: from the first whole
    // frame on, frames only.
    ASSERT_TRUE(slave.SetLine(4800));
    const QByteArray got = slave.ReadFor(1000);
    const qsizetype first = got.indexOf(frame);
    ASSERT_GE(first, 0) << got.toHex(' ').toStdString();
    EXPECT_EQ(got.mid(first, frame.size() * 5), frame.repeated(5));
}

}  // namespace
