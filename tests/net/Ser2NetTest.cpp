// The codec against the real thing: ser2net on the loopback interface in
// front of simulated devices on pseudo-terminals, reached over a plain
// socket. Shows that the fixture carries line settings, modem lines and
// every byte value, and that the raw port passes bytes as they are.
#include "serial/backend/Rfc2217Encode.h"
#include "tests/net/Rfc2217TestClient.h"
#include "tests/net/Ser2NetServer.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/TestEnvironment.h"
#include "tools/devsim/Device.h"

#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace serial::rfc2217;
using devsim::Device;
using nettest::Bytes;
using nettest::Rfc2217TestClient;
using nettest::Ser2NetServer;
using nettest::SocketClient;

constexpr int kWaitMs = 3000;  // ser2net polls the modem lines about once a second

using testsupport::WaitUntil;

// Builds 519 bytes: 0 to 255 upwards, the same downwards, then a tail of seven. The second pass
// gives nearly every value other neighbours than the first, so an error that depends on the byte
// before shows too.
Bytes EveryByteValue()
{
    Bytes bytes;
    for (int round = 0; round < 2; ++round)
        for (int v = 0; v < 256; ++v)
            bytes.push_back(static_cast<std::uint8_t>(round ? 255 - v : v));
    // 0xFF is Telnet's IAC and has to travel doubled on the RFC 2217 port, so a run of three
    // catches an escape that is lost or undone twice. CR NUL and CR LF are the pairs that Telnet's
    // text mode treats specially.
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0x0D, 0x00, 0x0D, 0x0A});
    return bytes;
}

Bytes AsBytes(const QByteArray& bytes) { return Bytes(bytes.begin(), bytes.end()); }

// Starts one ser2net for each test with two ports, RFC 2217 in front of COM1 and raw in front of
// COM2, each leading to an echoing device. A failed ASSERT in SetUp keeps the test body from
// running, so the tests use the ports and devices without checking them again.
class Ser2NetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto ports = nettest::FreeLoopbackPorts(2);
        ASSERT_EQ(ports.size(), 2u);
        rfc2217Port_ = ports[0];
        rawPort_ = ports[1];
        server_ = std::make_unique<Ser2NetServer>(std::vector<nettest::Ser2NetConnection>{
            {true, rfc2217Port_, rfc2217Device_.SlavePath()}, {false, rawPort_, rawDevice_.SlavePath()}});
        ASSERT_TRUE(server_->Error().isEmpty()) << server_->Error().toStdString();
    }

    // The order of the members matters: the devices need the environment's PortsDir when they are
    // constructed, and the server, declared last, is destroyed first, while the pseudo-terminals
    // it has open still exist.
    testsupport::IsolatedEnvironment env_;
    Device rfc2217Device_{env_.PortsDir(), "COM1", devsim::MakeEcho()};
    Device rawDevice_{env_.PortsDir(), "COM2", devsim::MakeEcho()};
    std::uint16_t rfc2217Port_ = 0;
    std::uint16_t rawPort_ = 0;
    std::unique_ptr<Ser2NetServer> server_;
};

TEST_F(Ser2NetTest, LineSettingsReachTheDeviceAndTheServerConfirmsThem)
{
    // Each row changes all four settings from the row before, so a confirmation left over from the
    // previous round cannot satisfy the check.
    const struct {
        std::uint32_t baud;
        std::uint8_t dataSize;
        Parity parity;
        StopSize stopSize;
        int deviceStopBits;
    } cases[] = {
        {2400, 8, Parity::None, StopSize::One, 1},
        {115200, 7, Parity::Even, StopSize::Two, 2},
        {250000, 8, Parity::Odd, StopSize::One, 1},  // a custom rate
    };
    Rfc2217TestClient client(rfc2217Port_);
    ASSERT_TRUE(client.Ready());
    for (const auto& c : cases) {
        for (const Bytes& request : {SetBaudRate(c.baud), SetDataSize(c.dataSize), SetParity(c.parity),
                                     SetStopSize(c.stopSize)})
            ASSERT_TRUE(client.SendRequest(request));
        EXPECT_TRUE(client.ReadUntil(
            [&] {
                // The four requests go out before any result is checked, so this waits until the
                // codec holds all four values at once, in whatever order the confirmations arrive.
                const ServerSettings& s = client.Codec().Settings();
                return s.baudRate == c.baud && s.dataSize == c.dataSize && s.parity == c.parity &&
                       s.stopSize == c.stopSize;
            },
            kWaitMs))
            << "server confirms " << c.baud;
        // A pty keeps 8 data bits without parity: the rate and the stop
        // bits are what the device can tell.
        EXPECT_TRUE(WaitUntil(
            [&] {
                // The line is polled, as the confirmation on the socket and the change at the
                // pseudo-terminal are seen on separate paths and need not show at the same moment.
                const devsim::Line line = rfc2217Device_.CurrentLine();
                return line.baud == int(c.baud) && line.stopBits == c.deviceStopBits;
            },
            kWaitMs))
            << "device sees " << c.baud << ", now at " << rfc2217Device_.CurrentLine().baud;
    }
}

TEST_F(Ser2NetTest, EveryByteValuePassesBothWaysThroughTheRfc2217Port)
{
    Rfc2217TestClient client(rfc2217Port_);
    ASSERT_TRUE(client.Ready());
    const Bytes sent = EveryByteValue();
    ASSERT_TRUE(client.SendData(sent));
    // Waits for at least the sent size, so surplus bytes do not stall the test but fail the
    // comparison below. A complete echo also means that the device has read everything, which is
    // why its side needs no wait of its own.
    EXPECT_TRUE(client.ReadUntil([&] { return client.Data().size() >= sent.size(); }, kWaitMs));
    EXPECT_EQ(AsBytes(rfc2217Device_.Received()), sent) << "device got the data unescaped";
    EXPECT_EQ(client.Data(), sent) << "the echo came back intact";
}

TEST_F(Ser2NetTest, ModemStateFollowsTheControlLines)
{
    Rfc2217TestClient client(rfc2217Port_);
    ASSERT_TRUE(client.Ready());
    // Asks for notification of every modem state bit; the steps below rely on the server reporting
    // each change by itself.
    ASSERT_TRUE(client.SendRequest(SetModemStateMask(0xFF)));
    // The preloaded stand-in wires RTS to CTS and DTR to DSR and DCD.
    const struct {
        std::vector<Control> controls;
        std::uint8_t lines;
    } steps[] = {
        {{Control::RtsOn}, kModemCts},
        {{Control::DtrOn, Control::RtsOff}, kModemDsr | kModemDcd},
        {{Control::DtrOff}, 0},
    };
    // The steps build on each other. After the first, RTS is on and only CTS may show; the second
    // adds DTR and drops RTS, and the brief state between the two requests matches no expectation,
    // so the wait goes on to DSR with DCD.
    for (const auto& step : steps) {
        for (const Control control : step.controls)
            ASSERT_TRUE(client.SendRequest(SetControl(control)));
        // The modem state also carries change flags, which depend on what happened before; only
        // the four line levels are compared.
        const std::uint8_t lineBits = kModemCts | kModemDsr | kModemDcd | kModemRi;
        EXPECT_TRUE(client.ReadUntil(
            [&] {
                const auto state = client.Codec().ModemState();
                // The last step expects 0, so a state that has not been received must not pass for
                // one with all lines off.
                return state && (*state & lineBits) == step.lines;
            },
            kWaitMs))
            << "expected lines " << int(step.lines) << ", modem state is "
            << int(client.Codec().ModemState().value_or(0xEE));
    }
    EXPECT_EQ(client.Codec().Settings().dtr, false);
    EXPECT_EQ(client.Codec().Settings().rts, false);
}

TEST_F(Ser2NetTest, RawPortPassesBytesAsTheyAre)
{
    SocketClient client(rawPort_);
    ASSERT_TRUE(client.Connected());
    const Bytes sent = EveryByteValue();
    ASSERT_TRUE(client.Send(sent));
    Bytes received;
    const QDeadlineTimer deadline(kWaitMs);
    // A stream may deliver the 519 bytes in pieces, so chunks are gathered until enough came, the
    // time is up or the server closed. Each Receive gets only the time that remains, which keeps
    // the whole loop within kWaitMs.
    while (received.size() < sent.size() && !deadline.hasExpired() && !client.Closed()) {
        const Bytes chunk = client.Receive(int(deadline.remainingTime()));
        received.insert(received.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(AsBytes(rawDevice_.Received()), sent);
    EXPECT_EQ(received, sent);
}

TEST_F(Ser2NetTest, KilledServerClosesTheConnection)
{
    Rfc2217TestClient client(rfc2217Port_);
    ASSERT_TRUE(client.Ready());
    server_->Kill();
    // The condition never holds, so ReadUntil can end only by the connection closing or by
    // time-out; Closed() then tells the two apart.
    EXPECT_FALSE(client.ReadUntil([] { return false; }, kWaitMs));
    EXPECT_TRUE(client.Closed());
}

}  // namespace
