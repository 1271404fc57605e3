// Bytes out and in: every byte value both ways at several rates, a write
// bounded by its limit, the wait for input or a wake-up, the queues.
#include "tests/contract/ContractFixture.h"

#include <thread>

namespace contract {
namespace {

// Runs the round trip once for each rate in the suite below, on a new device each time because
// SetUp asks the far end for a fresh slot.
class RateRoundTrip : public ContractTest, public ::testing::WithParamInterface<int> {};

TEST_P(RateRoundTrip, EveryByteValueBothWaysByteExact)
{
    auto device = Open();
    ASSERT_TRUE(device);
    // The far end reads the rate from the terminal itself, so this proves that Configure reached
    // the device and did not just return without an error.
    LineSettings line;
    line.baud = GetParam();
    ASSERT_FALSE(device->Configure(line));
    EXPECT_EQ(far().Line(kSlot).rate, GetParam());

    // The 256 bytes include NUL, CR, LF and the XON/XOFF codes 0x11 and 0x13, which a terminal
    // left in a cooked mode would swallow or translate.
    const std::string bytes = AllByteValues();
    std::size_t sent = 0;
    ASSERT_FALSE(device->WriteWithin(bytes.data(), bytes.size(), 5000, &sent));
    EXPECT_EQ(sent, bytes.size());
    EXPECT_EQ(far().Receive(kSlot, bytes.size(), 5000), bytes);

    far().Send(kSlot, bytes);
    EXPECT_EQ(Collect(*device, bytes.size(), 5000), bytes);
}

INSTANTIATE_TEST_SUITE_P(Rates, RateRoundTrip, ::testing::Values(1200, 9600, 115200));

using DataContract = ContractTest;

// Nobody reads the far end: the write ends at its limit, and what it did
// not count as sent never arrives later.
TEST_F(DataContract, WriteEndsAtItsLimit)
{
    auto device = Open();
    ASSERT_TRUE(device);
    // 4 << 20 is 4 MiB, far more than a pseudo-terminal buffers, so with no reader the write must
    // stall well before the end.
    const std::string big(4 << 20, 'x');
    std::size_t sent = 0;
    const auto start = std::chrono::steady_clock::now();
    const Error error = device->WriteWithin(big.data(), big.size(), 300, &sent);
    // The bound is loose on purpose: 5 s against a limit of 300 ms tolerates a slow machine but
    // still catches a write that blocks.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(error.Is(ErrorKind::TimedOut)) << error.code;
    EXPECT_LT(sent, big.size());
    // At most, not exactly, `sent`: the far end collects for 500 ms only, but a byte beyond the
    // count would mean that a cancelled write went on.
    EXPECT_LE(far().Receive(kSlot, big.size(), 500).size(), sent);
}

TEST_F(DataContract, WaitEndsAtItsLimitWhenNothingComes)
{
    auto device = Open();
    ASSERT_TRUE(device);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device->WaitReadable(200), WaitResult::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(DataContract, WakeFromAnotherThreadEndsTheWait)
{
    auto device = Open();
    ASSERT_TRUE(device);
    // With wantInput true and then false, a wake-up has to end both kinds of wait on the same
    // device.
    for (const bool wantInput : {true, false}) {
        std::thread waker([&] {
            // The pause gives the main thread time to enter the wait. The 10 s limit is a hundred
            // times longer, so a lost wake-up shows as TimedOut.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            device->Wake();
        });
        EXPECT_EQ(device->WaitReadable(10000, wantInput), WaitResult::Woken) << wantInput;
        // Joined before the next turn, since destroying a joinable std::thread terminates the
        // program.
        waker.join();
    }
}

TEST_F(DataContract, InputWakesTheWaitAndIsReadAsItCame)
{
    auto device = Open();
    ASSERT_TRUE(device);
    far().Send(kSlot, "weight 12.5 kg\r\n");
    EXPECT_EQ(device->WaitReadable(5000), WaitResult::Readable);
    // The text is 16 bytes with its CR LF. Collect reads on because Readable promises some input,
    // not the whole text.
    EXPECT_EQ(Collect(*device, 16, 5000), "weight 12.5 kg\r\n");
}

TEST_F(DataContract, QueueCountsAndDiscard)
{
    auto device = Open();
    ASSERT_TRUE(device);
    far().Send(kSlot, "12345");
    int waiting = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The five bytes may arrive in pieces, so the count is polled until it reaches 5 or the
    // deadline passes.
    while (waiting < 5 && std::chrono::steady_clock::now() < deadline) {
        device->WaitReadable(50);
        ASSERT_FALSE(device->InputQueueCount(&waiting));
    }
    EXPECT_EQ(waiting, 5);
    ASSERT_FALSE(device->Discard(Queue::Input));
    ASSERT_FALSE(device->InputQueueCount(&waiting));
    EXPECT_EQ(waiting, 0);
    char chunk[16];
    // Starts at 1 so that the 0 checked below must come from Read, which reports an empty queue as
    // success with no bytes.
    std::size_t n = 1;
    const Error error = device->Read(chunk, sizeof chunk, &n);
    EXPECT_FALSE(error) << error.code;
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(device->OutputQueueCount(&waiting));
}

TEST_F(DataContract, LineErrors)
{
    GTEST_SKIP() << "a pseudo-terminal has no framing, overrun or parity errors; only a real port shows them";
}

}  // namespace
}  // namespace contract
