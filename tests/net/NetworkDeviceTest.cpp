// The network transport behind the serial seam, against ser2net in front of
// simulated devices: line settings, control lines, every byte value both
// ways, exclusive use, a port-map link to a network name, and a server that
// dies being a device gone.
#include "serial/SerialLink.h"
#include "serial/backend/NetworkDevice.h"
#include "serial/backend/SerialBackend.h"
#include "tests/net/Ser2NetServer.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/TestEnvironment.h"
#include "tools/devsim/Device.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace serial::backend;
using devsim::Line;

// Opens ports through `OpenDevice` and compares what the caller sees with what the simulated
// device behind ser2net saw. The fixture puts one echoing device behind an RFC 2217 port and
// another behind a raw TCP port, so bytes written come back to be read. Settings and control lines
// are checked on the RFC 2217 port. Tests that kill the server look at the order of events: data
// already received comes first, then the error from `Read`, and from then on the device counts as
// gone.
constexpr int kWaitMs = 3000;

using testsupport::WaitUntil;

// Gives 263 bytes: the 256 values in order, then seven that Telnet treats specially when they
// stand together. FF is its escape byte and is doubled on the wire, and CR has its own rules
// before NUL or LF. The explicit length 7 is needed because the literal holds a NUL.
QByteArray EveryByteValue()
{
    QByteArray bytes;
    for (int v = 0; v < 256; ++v)
        bytes.append(char(v));
    return bytes + QByteArray("\xFF\xFF\xFF\r\0\r\n", 7);
}

// Reads through the seam as the port's thread does, until `count` bytes
// came, the device went away or the limit passed.
QByteArray ReadUntil(Device& device, int count, int timeoutMs)
{
    QByteArray got;
    const QDeadlineTimer deadline(timeoutMs);
    while (got.size() < count && !deadline.hasExpired()) {
        // The wait gets only the time left, so many small chunks cannot stretch the total beyond
        // `timeoutMs`.
        if (device.WaitReadable(int(deadline.remainingTime())) == WaitResult::Gone)
            break;
        char chunk[4096];
        std::size_t n = 0;
        device.Read(chunk, sizeof chunk, &n);
        // The bytes are kept before `Gone` is looked at, so data that came with the last read is
        // not lost.
        got.append(chunk, qsizetype(n));
        if (device.Gone())
            break;
    }
    return got;
}

// Member order matters here: `env_` comes first because the devices are made in its ports
// directory, and `server_` last, so that it is destroyed before the devices whose ptys it serves.
class NetworkDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto ports = nettest::FreeLoopbackPorts(2);
        ASSERT_EQ(ports.size(), 2u);
        rfc2217Name_ = "rfc2217://127.0.0.1:" + std::to_string(ports[0]);
        tcpName_ = "tcp://127.0.0.1:" + std::to_string(ports[1]);
        server_ = std::make_unique<nettest::Ser2NetServer>(std::vector<nettest::Ser2NetConnection>{
            {true, ports[0], rfc2217Device_.SlavePath()}, {false, ports[1], rawDevice_.SlavePath()}});
        ASSERT_TRUE(server_->Error().isEmpty()) << server_->Error().toStdString();
    }

    std::unique_ptr<Device> Open(const std::string& name)
    {
        // Starts with a code of -1, so the check for 0 below passes only if a successful open
        // overwrites it.
        Error error{ErrorKind::Failed, -1};
        auto device = OpenDevice(name, &error);
        EXPECT_TRUE(device) << name << ": " << SystemErrorText(error);
        // Checks the code only after a success; without a device it compares the code with itself,
        // and the failure is already reported by the line above.
        EXPECT_EQ(error.code, device ? 0 : error.code);
        return device;
    }

    testsupport::IsolatedEnvironment env_;
    devsim::Device rfc2217Device_{env_.PortsDir(), "COM1", devsim::MakeEcho()};
    devsim::Device rawDevice_{env_.PortsDir(), "COM2", devsim::MakeEcho()};
    std::string rfc2217Name_;
    std::string tcpName_;
    std::unique_ptr<nettest::Ser2NetServer> server_;
};

TEST_F(NetworkDeviceTest, LineSettingsReachTheDevice)
{
    auto device = Open(rfc2217Name_);
    ASSERT_TRUE(device);
    const struct {
        int baud;
        StopBits stopBits;
        Line expected;
    } cases[] = {
        {2400, StopBits::One, {2400, 8, 'N', 1}},
        {19200, StopBits::Two, {19200, 8, 'N', 2}},
        {250000, StopBits::One, {250000, 8, 'N', 1}},
    };
    for (const auto& c : cases) {
        LineSettings s;
        s.baud = c.baud;
        s.stopBits = c.stopBits;
        // Configure returns once the server confirmed: the device has it then.
        EXPECT_EQ(device->Configure(s).code, 0) << c.baud;
        EXPECT_EQ(rfc2217Device_.CurrentLine(), c.expected) << c.baud;
    }
    EXPECT_EQ(device->Close(true).code, 0);
}

TEST_F(NetworkDeviceTest, EveryByteValuePassesBothWays)
{
    // Both protocols must give the same bytes: over RFC 2217 each FF has to be escaped and
    // restored, while raw TCP carries it as it is.
    for (const std::string& name : {rfc2217Name_, tcpName_}) {
        auto device = Open(name);
        ASSERT_TRUE(device);
        LineSettings s;
        s.baud = 2400;
        EXPECT_EQ(device->Configure(s).code, 0) << name << ": raw TCP takes settings without complaint";
        const QByteArray sent = EveryByteValue();
        std::size_t written = 0;
        EXPECT_EQ(device->WriteWithin(sent.constData(), std::size_t(sent.size()), 2000, &written).code, 0) << name;
        EXPECT_EQ(written, std::size_t(sent.size())) << name;
        EXPECT_EQ(ReadUntil(*device, int(sent.size()), kWaitMs), sent) << name;
        devsim::Device& simulated = name == rfc2217Name_ ? rfc2217Device_ : rawDevice_;
        EXPECT_EQ(simulated.Received(), sent) << name;
        EXPECT_EQ(device->Close(true).code, 0) << name;
    }
}

TEST_F(NetworkDeviceTest, ControlLinesComeBackAsModemLines)
{
    auto device = Open(rfc2217Name_);
    ASSERT_TRUE(device);
    // The fixture's loopback wiring: RTS drives CTS, DTR drives DSR and DCD.
    EXPECT_EQ(device->SetRts(true).code, 0);
    EXPECT_EQ(device->SetDtr(true).code, 0);
    const ModemLines all{true, true, true, false};
    // The new state travels back from the server on its own time after the setters return, hence
    // the polling.
    EXPECT_TRUE(WaitUntil([&] { return device->ReadModemLines() == all; }, kWaitMs));
    EXPECT_EQ(device->SetRts(false).code, 0);
    // Dropping RTS clears CTS alone; DSR and DCD stay up because DTR is still set.
    const ModemLines noCts{false, true, true, false};
    EXPECT_TRUE(WaitUntil([&] { return device->ReadModemLines() == noCts; }, kWaitMs));
}

TEST_F(NetworkDeviceTest, ASecondOpenOfTheSamePortIsBusyUntilTheFirstCloses)
{
    auto first = Open(rfc2217Name_);
    ASSERT_TRUE(first);
    Error error;
    const std::string sameServerPort = "tcp" + rfc2217Name_.substr(rfc2217Name_.find("://"));
    EXPECT_FALSE(OpenDevice(sameServerPort, &error));
    EXPECT_EQ(error.code, EWOULDBLOCK);
    EXPECT_EQ(error.kind, ErrorKind::Busy);
    EXPECT_TRUE(Open(tcpName_)) << "another server port is free";
    EXPECT_EQ(first->Close(true).code, 0);
    EXPECT_TRUE(Open(rfc2217Name_));
}

TEST_F(NetworkDeviceTest, AClosedServerPortFailsToOpenWithTheSystemsError)
{
    server_->Kill();
    Error error;
    EXPECT_FALSE(OpenDevice(rfc2217Name_, &error));
    EXPECT_EQ(error.code, ECONNREFUSED);
    EXPECT_EQ(error.kind, ErrorKind::Refused);
    // Port 0 is outside the range a name may have, so the error is ENOENT and not the ECONNREFUSED
    // of the killed server.
    EXPECT_FALSE(OpenDevice("rfc2217://127.0.0.1:0", &error));
    EXPECT_EQ(error.code, ENOENT) << "a malformed name is absent";
    EXPECT_EQ(error.kind, ErrorKind::Absent);
}

TEST_F(NetworkDeviceTest, AServerThatDiesIsADeviceGone)
{
    auto device = Open(rfc2217Name_);
    ASSERT_TRUE(device);
    rfc2217Device_.Send(QByteArray(1000, 'x'));
    EXPECT_EQ(ReadUntil(*device, 1000, kWaitMs).size(), 1000);
    server_->Kill();
    // No data is left to come, so this read serves to let the device notice the end; it returns
    // then, or after `kWaitMs` at the latest.
    ReadUntil(*device, 1, kWaitMs);
    EXPECT_TRUE(device->Gone());
    char chunk[16];
    std::size_t n = 0;
    EXPECT_EQ(device->Read(chunk, sizeof chunk, &n).code, EIO);
    // Even with a timeout of 0 the answer is `Gone` and not a timeout, so a reading loop can stop
    // on it.
    EXPECT_EQ(device->WaitReadable(0), WaitResult::Gone);
    device->Release();
}

TEST_F(NetworkDeviceTest, TheEndSeenOutsideReadStillComesAfterTheDataBeforeIt)
{
    auto device = Open(rfc2217Name_);
    ASSERT_TRUE(device);
    rfc2217Device_.Send(QByteArray(100, 'd'));
    int waiting = 0;
    // All 100 bytes must have reached this side before the server is killed, or the test could not
    // tell late data from lost data.
    ASSERT_TRUE(WaitUntil([&] { return !device->InputQueueCount(&waiting) && waiting >= 100; }, kWaitMs));
    server_->Kill();
    // The modem-line poll reads the socket too: it takes the data and then
    // meets the end of the connection, before the reader has run.
    for (int i = 0; i < 20; ++i) {
        device->ReadModemLines();
        QThread::msleep(5);
    }
    EXPECT_FALSE(device->Gone()) << "not before the reader has taken the data";
    EXPECT_EQ(device->WaitReadable(0), WaitResult::Readable);
    char chunk[256];
    std::size_t n = 0;
    EXPECT_EQ(device->Read(chunk, sizeof chunk, &n).code, 0);
    EXPECT_EQ(QByteArray(chunk, qsizetype(n)), QByteArray(100, 'd'));
    // The queue is empty now, but the wait still says `Readable`; this makes the reader call
    // `Read` once more, and that call returns EIO with no bytes and turns `Gone` true.
    EXPECT_EQ(device->WaitReadable(0), WaitResult::Readable) << "the end is for Read to report";
    EXPECT_EQ(device->Read(chunk, sizeof chunk, &n).code, EIO);
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(device->Gone());
    EXPECT_EQ(device->WaitReadable(0), WaitResult::Gone);
}

TEST_F(NetworkDeviceTest, APortMapLinkLeadsToTheNetworkPortForTheProbesLink)
{
    ASSERT_TRUE(env_.MapPort("COM7", QString::fromStdString(rfc2217Name_)));
    serial::SerialLink serialLink;
    serialLink.OpenDevice("COM7");
    ASSERT_TRUE(serialLink.IsOpen()) << serialLink.LastErrorText().toStdString();
    serialLink.Configure(4800, 8, 'N', 0, false, false);
    EXPECT_EQ(serialLink.LastErrorCode(), 0) << serialLink.LastErrorText().toStdString();
    EXPECT_EQ(rfc2217Device_.CurrentLine().baud, 4800);
    serialLink.PutText("ENQ\r");
    // The device echoes the request with its CR, and `TakeUntil` returns the text without that
    // terminator.
    EXPECT_EQ(serialLink.TakeUntil(2000, "\r"), QByteArray("ENQ"));
}

}  // namespace
