// The network transport through the backend's open, on each platform's
// sockets: a raw TCP port against an echo server of the test's own on
// 127.0.0.1, every byte value out and back, waits ended by input and by
// Wake, the server going away, a refused port and one that never answers.
#include "serial/backend/NetworkDevice.h"
#include "tests/contract/ContractFixture.h"
#include "tests/contract/LoopbackSocket.h"

#include <atomic>
#include <thread>

namespace contract {
namespace {

using Clock = std::chrono::steady_clock;

// Accepts one client at a time and sends back what it gets, until Drop
// closes the client's connection.
class EchoServer {
public:
    EchoServer() : thread_([this] { Run(); }) {}
    ~EchoServer()
    {
        stop_ = true;
        thread_.join();
    }
    std::uint16_t Port() const { return listener_.Port(); }
    void Drop() { drop_ = true; }

private:
    void Run()
    {
        LoopbackSocket client = listener_.Accept(0);
        while (!stop_) {
            if (!client.Valid()) {
                client = listener_.Accept(20);
                continue;
            }
            const auto some = client.ReceiveSome(20);
            if (!some || drop_)
                client.Close();
            else if (!some->empty())
                client.SendAll(*some);
        }
    }

    LoopbackSocket listener_ = LoopbackSocket::Listen();
    std::atomic<bool> stop_{false};
    std::atomic<bool> drop_{false};
    std::thread thread_;
};

std::string RawName(std::uint16_t port) { return "tcp://127.0.0.1:" + std::to_string(port); }

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class NetworkContract : public ::testing::Test {
protected:
    std::unique_ptr<Device> OpenEcho()
    {
        Error error;
        auto device = OpenDevice(RawName(server.Port()), &error);
        EXPECT_FALSE(error) << "open " << RawName(server.Port()) << ": " << error.code;
        return device;
    }

    EchoServer server;
};

TEST_F(NetworkContract, EveryByteValueOutAndBackByteExact)
{
    auto device = OpenEcho();
    ASSERT_TRUE(device);
    const std::string bytes = AllByteValues() + AllByteValues();
    std::size_t sent = 0;
    ASSERT_FALSE(device->WriteWithin(bytes.data(), bytes.size(), 5000, &sent));
    EXPECT_EQ(sent, bytes.size());
    EXPECT_EQ(Collect(*device, bytes.size(), 5000), bytes);
}

// What another thread does while the device waits: the write whose echo
// is the input, or the Wake.
TEST_F(NetworkContract, AWaitEndsOnInputOnWakeAndOnItsLimit)
{
    auto device = OpenEcho();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->WaitReadable(50), WaitResult::TimedOut);

    const struct {
        const char* what;
        void (*meanwhile)(Device&);
        WaitResult expected;
    } cases[] = {
        {"wake", [](Device& d) { d.Wake(); }, WaitResult::Woken},
        {"input", [](Device& d) { std::size_t sent = 0; d.WriteWithin("x", 1, 2000, &sent); }, WaitResult::Readable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            c.meanwhile(*device);
        });
        const auto start = Clock::now();
        EXPECT_EQ(device->WaitReadable(5000), c.expected);
        EXPECT_LT(MsSince(start), 4000);
        other.join();
    }
    EXPECT_EQ(Collect(*device, 1, 2000), "x");
    EXPECT_EQ(device->WaitReadable(0), WaitResult::TimedOut) << "a wake counts once";
}

TEST_F(NetworkContract, TheServerClosingIsTheDeviceGone)
{
    auto device = OpenEcho();
    ASSERT_TRUE(device);
    std::size_t sent = 0;
    ASSERT_FALSE(device->WriteWithin("x", 1, 2000, &sent));
    ASSERT_EQ(Collect(*device, 1, 2000), "x");  // served, so the next look sees the drop

    server.Drop();
    Collect(*device, 1, 5000);
    EXPECT_TRUE(device->Gone());
    char chunk[8];
    std::size_t n = 0;
    EXPECT_TRUE(device->Read(chunk, sizeof chunk, &n).Is(ErrorKind::Gone));
    EXPECT_EQ(device->WaitReadable(1000), WaitResult::Gone);
}

TEST(NetworkOpen, ARefusedPortFailsAtOnceWithTheSystemsNumber)
{
    std::uint16_t port = 0;
    {
        const LoopbackSocket closed = LoopbackSocket::Listen();  // free a moment ago, closed again
        port = closed.Port();
    }
    Error error;
    const auto start = Clock::now();
    EXPECT_FALSE(OpenDevice(RawName(port), &error));
    EXPECT_TRUE(error.Is(ErrorKind::Refused)) << error.code;
    EXPECT_EQ(error.code, ErrorOf(ErrorKind::Refused).code);
    EXPECT_LT(MsSince(start), 2000);
}

// A listener with backlog 0 and one connection waiting unaccepted drops
// the SYNs of the next: to it, that connect is one to a host that never
// answers.
TEST(NetworkOpen, AServerThatNeverAnswersEndsWithinTheOpenLimit)
{
    const LoopbackSocket full = LoopbackSocket::Listen(0);
    const LoopbackSocket queued[] = {LoopbackSocket::Connect(full.Port(), 1000),
                                     LoopbackSocket::Connect(full.Port(), 300)};
    ASSERT_TRUE(queued[0].Valid());
    Error error;
    const auto start = Clock::now();
    EXPECT_FALSE(OpenDevice(RawName(full.Port()), &error));
    EXPECT_TRUE(error.Is(ErrorKind::TimedOut)) << error.code;
    EXPECT_LT(MsSince(start), kNetworkOpenLimitMs + 1500);
}

}  // namespace
}  // namespace contract
