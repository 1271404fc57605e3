// The interactive port on a network port, reached through a port-map link
// (COM7 -> rfc2217://...): the rate it sets reaches the device, every byte
// value passes both ways, and a server that dies is a device gone, reported
// once, as for a pulled adapter.
#include "serial/ComPort.h"
#include "tests/net/Ser2NetServer.h"
#include "tests/support/TestEnvironment.h"
#include "tools/devsim/Device.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using testsupport::PumpUntil;

class NetworkComPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto ports = nettest::FreeLoopbackPorts(1);
        ASSERT_EQ(ports.size(), 1u);
        server_ = std::make_unique<nettest::Ser2NetServer>(
            std::vector<nettest::Ser2NetConnection>{{true, ports[0], device_.SlavePath()}});
        ASSERT_TRUE(server_->Error().isEmpty()) << server_->Error().toStdString();
        ASSERT_TRUE(env_.MapPort("COM7", QStringLiteral("rfc2217://127.0.0.1:%1").arg(ports[0])));
        QObject::connect(&port_, &serial::TComPort::ErrorRaised, [this](const QString& message) { errors_ << message; });
    }

    QByteArray ReadAll(int count, int timeoutMs)
    {
        QByteArray got;
        PumpUntil([&] {
            got += port_.ReadText(port_.WaitingCount());
            return got.size() >= count;
        }, timeoutMs);
        return got;
    }

    testsupport::IsolatedEnvironment env_;
    testsupport::RecordingServices services_;
    devsim::Device device_{env_.PortsDir(), "COM1", devsim::MakeEcho()};
    std::unique_ptr<nettest::Ser2NetServer> server_;
    QStringList errors_;
    serial::TComPort port_;
};

TEST_F(NetworkComPortTest, RateAndEveryByteValueReachTheDeviceAndComeBack)
{
    port_.SetPort("COM7");
    port_.SetBaudRate(serial::br2400);
    port_.OpenPort();
    ASSERT_TRUE(port_.Connected());
    EXPECT_EQ(device_.CurrentLine().baud, 2400);

    QByteArray all;
    for (int v = 0; v < 256; ++v)
        all.append(char(v));
    all += QByteArray("\xFF\xFF\r\n", 4);
    EXPECT_EQ(port_.WriteText(all), all.size());
    // The port drops NUL on the way in, as for a local device.
    QByteArray withoutNul = all;
    withoutNul.remove(0, 1);
    EXPECT_EQ(ReadAll(int(withoutNul.size()), 3000), withoutNul);
    EXPECT_EQ(device_.Received(), all);
    port_.ClosePort();
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

TEST_F(NetworkComPortTest, AServerThatDiesMidReceiveIsADeviceGoneReportedOnce)
{
    port_.SetPort("COM7");
    port_.OpenPort();
    ASSERT_TRUE(port_.Connected());
    device_.Send(QByteArray(500, 'w'));
    EXPECT_EQ(ReadAll(500, 3000), QByteArray(500, 'w'));
    server_->Kill();
    ASSERT_TRUE(PumpUntil([&] { return !errors_.isEmpty(); }, 3000));
    EXPECT_EQ(errors_.front(), "ReadFile function failed (win error code: 5)");
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(errors_.size(), 1);
    EXPECT_NO_THROW(port_.ClosePort());
    EXPECT_FALSE(port_.Connected());
}

}  // namespace
