// The TCP connection of network ports against listening sockets of the
// test's own: connecting within its limit, the end of the connection as a
// lasting error, waits that end on input, on Wake and on time.
#include "serial/backend/TcpConnection.h"
#include "tests/net/LoopbackListener.h"
#include "tests/net/StandInNameServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using serial::backend::TcpConnection;
using Clock = std::chrono::steady_clock;

std::unique_ptr<TcpConnection> Connect(std::uint16_t port, int limitMs, serial::backend::Error* error)
{
    return TcpConnection::Connect("127.0.0.1", port, limitMs, error);
}

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(TcpConnection, ConnectsReceivesAndSeesTheServerClose)
{
    nettest::LoopbackListener listener;
    ASSERT_NE(listener.Port(), 0);
    // Starts with a code that is not 0, so the check below proves that a successful Connect clears
    // the error.
    serial::backend::Error error{serial::backend::ErrorKind::Failed, -1};
    auto connection = Connect(listener.Port(), 3000, &error);
    ASSERT_TRUE(connection) << error.code;
    EXPECT_EQ(error.code, 0);
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);

    std::uint8_t buffer[16];
    // 99 can only become 0 if Receive writes the count even when nothing is waiting.
    std::size_t count = 99;
    EXPECT_EQ(connection->Receive(buffer, sizeof buffer, &count).code, 0);
    EXPECT_EQ(count, 0u) << "nothing waiting, no wait";

    const std::uint8_t ping[] = {0x00, 0xFF, 0x0D};
    std::size_t sent = 0;
    EXPECT_EQ(connection->SendUntil(ping, sizeof ping, Clock::now() + std::chrono::seconds(1), &sent).code, 0);
    EXPECT_EQ(sent, sizeof ping);
    std::uint8_t got[3] = {};
    // MSG_WAITALL holds the call until all three bytes are there, as TCP may deliver them in
    // pieces.
    EXPECT_EQ(recv(peer, got, sizeof got, MSG_WAITALL), 3);
    EXPECT_EQ(std::memcmp(got, ping, 3), 0);

    ASSERT_EQ(send(peer, "ab", 2, 0), 2);
    EXPECT_EQ(connection->Wait(2000, true), TcpConnection::Ready::Readable);
    int unread = 0;
    EXPECT_EQ(connection->Unread(&unread).code, 0);
    EXPECT_EQ(unread, 2);
    EXPECT_EQ(connection->Receive(buffer, sizeof buffer, &count).code, 0);
    EXPECT_EQ(count, 2u);

    // The end of the stream makes the socket readable, so Wait reports Readable and only the
    // Receive after it turns the close into EIO.
    shutdown(peer, SHUT_RDWR);
    EXPECT_EQ(connection->Wait(2000, true), TcpConnection::Ready::Readable);
    EXPECT_EQ(connection->Receive(buffer, sizeof buffer, &count).code, EIO);
    EXPECT_TRUE(connection->Gone());
    EXPECT_EQ(connection->Receive(buffer, sizeof buffer, &count).code, EIO) << "gone stays gone";
    // The deadline has passed already, yet the result must be EIO: a lost connection counts before
    // a time-out.
    EXPECT_EQ(connection->SendUntil(ping, sizeof ping, Clock::now(), &sent).code, EIO);
}

TEST(TcpConnection, ARefusedConnectionFailsAtOnceWithTheSystemsError)
{
    std::uint16_t port = 0;
    {
        // The inner scope closes the listener before the connect. Loopback then answers with a
        // reset, so the failure has to come long before the 3000 ms limit.
        nettest::LoopbackListener closed;  // a port that was free and is closed again
        port = closed.Port();
    }
    serial::backend::Error error;
    const auto start = Clock::now();
    EXPECT_FALSE(Connect(port, 3000, &error));
    EXPECT_EQ(error.code, ECONNREFUSED);
    EXPECT_LT(MsSince(start), 1000);
}

// With a backlog of zero, once one connection waits unaccepted the kernel
// drops further SYNs, so the next connect hangs as on a dead host. The
// connections that fill the queue, to be kept while it should stay full.
std::vector<std::unique_ptr<TcpConnection>> FillAcceptQueue(const nettest::LoopbackListener& full)
{
    serial::backend::Error error;
    std::vector<std::unique_ptr<TcpConnection>> queued;
    queued.push_back(Connect(full.Port(), 1000, &error));
    // This attempt may well time out and leave a null entry, which is why the callers check only
    // the first one.
    queued.push_back(Connect(full.Port(), 300, &error));
    return queued;
}

TEST(TcpConnection, AServerThatNeverAnswersTimesOutWithinTheLimit)
{
    nettest::LoopbackListener full(0);
    // The queue must outlive the connect below; dropping these connections early could let the
    // server answer again.
    const auto queued = FillAcceptQueue(full);
    ASSERT_TRUE(queued.front());
    serial::backend::Error error;
    const auto start = Clock::now();
    EXPECT_FALSE(Connect(full.Port(), 300, &error));
    EXPECT_EQ(error.code, ETIMEDOUT);
    // The lower bound shows that the limit was waited for and the call did not fail at once; 250
    // instead of 300 leaves room for timer rounding.
    EXPECT_GE(MsSince(start), 250);
    EXPECT_LT(MsSince(start), 2000);
}

TEST(TcpConnection, AnAddressThatDropsPacketsLeavesTheNextOnesToConnect)
{
    nettest::LoopbackListener dropping(0);
    const auto queued = FillAcceptQueue(dropping);
    ASSERT_TRUE(queued.front());
    nettest::LoopbackListener working;
    std::uint16_t refused = 0;
    {
        nettest::LoopbackListener closed;
        refused = closed.Port();
    }
    // Every row ends with the one port that works. With a limit of 3000 ms and a bound of 1500, an
    // address that drops packets may not use up the limit, not even when two of them come first.
    const struct {
        const char* what;
        std::vector<std::uint16_t> ports;
    } cases[] = {
        {"dropping, working", {dropping.Port(), working.Port()}},
        {"dropping twice, working", {dropping.Port(), dropping.Port(), working.Port()}},
        {"refused, dropping, working", {refused, dropping.Port(), working.Port()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one row only: its destructor removes the resolver before the next row installs
        // its own.
        nettest::StandInNameServer names(c.ports);
        names.Answer(0);
        serial::backend::Error error;
        const auto start = Clock::now();
        auto connection = TcpConnection::Connect("several-addresses.test", 4001, 3000, &error);
        ASSERT_TRUE(connection) << error.code;
        EXPECT_LT(MsSince(start), 1500);
        // The key names the address that won, and the Accept after it shows that the connection
        // really reached that listener.
        EXPECT_EQ(connection->PeerKey(), "127.0.0.1:" + std::to_string(working.Port()));
        EXPECT_GE(working.Accept(1000), 0);
    }
}

TEST(TcpConnection, AnUnknownHostFailsWithinTheLimit)
{
    serial::backend::Error error;
    const auto start = Clock::now();
    EXPECT_FALSE(TcpConnection::Connect("no-such-host.invalid", 4001, 500, &error));
    // The .invalid domain is reserved and never resolves. Whether the machine's resolver says so
    // within 500 ms or stays silent depends on its network, so both errors count.
    EXPECT_TRUE(error.code == EHOSTUNREACH || error.code == ETIMEDOUT) << error.code;
    EXPECT_LT(MsSince(start), 1500);
}

TEST(TcpConnection, WaitEndsOnWakeAndOnTime)
{
    nettest::LoopbackListener listener;
    serial::backend::Error error;
    auto connection = Connect(listener.Port(), 3000, &error);
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->Wait(20, true), TcpConnection::Ready::TimedOut);
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        connection->Wake();
    });
    // The limit is far above the waker's 20 ms, so a lost wake shows as TimedOut after 5 s instead
    // of hanging the test.
    EXPECT_EQ(connection->Wait(5000, true), TcpConnection::Ready::Woken);
    waker.join();
    // With no time to wait, this can only see what is already pending, so it proves that the Wait
    // before it used up the wake.
    EXPECT_EQ(connection->Wait(0, true), TcpConnection::Ready::TimedOut) << "a wake counts once";
}

}  // namespace
