// Opening and closing: exclusive while open, free again after, and the
// errors of a port that is not there, is held, or went away.
#include "tests/contract/ContractFixture.h"

#include <thread>

namespace contract {
namespace {

constexpr int kMissingSlot = 9;

using OpenContract = ContractTest;

TEST_F(OpenContract, OpensClosesAndOpensAgain)
{
    for (int round = 0; round < 2; ++round) {
        auto device = Open();
        ASSERT_TRUE(device);
        EXPECT_FALSE(device->Gone());
        EXPECT_FALSE(device->Close(true));
    }
}

TEST_F(OpenContract, SecondOpenIsBusyUntilTheFirstCloses)
{
    auto first = Open();
    ASSERT_TRUE(first);
    Error error;
    EXPECT_FALSE(OpenDevice(name(), &error));
    EXPECT_TRUE(error.Is(ErrorKind::Busy)) << error.code;
    EXPECT_FALSE(first->Close(true));
    EXPECT_TRUE(Open());
}

TEST_F(OpenContract, MissingPortIsAbsentAndNotListedAsPresent)
{
    const std::string missing = far().NameOf(kMissingSlot);
    Error error;
    EXPECT_FALSE(OpenDevice(missing, &error));
    EXPECT_TRUE(error.Is(ErrorKind::Absent)) << error.code;
    EXPECT_FALSE(IsSerialDevice(missing));
    EXPECT_TRUE(IsSerialDevice(name()));
}

TEST_F(OpenContract, CallsAfterCloseAnswerClosed)
{
    auto device = Open();
    ASSERT_TRUE(device);
    ASSERT_FALSE(device->Close(true));
    char byte = 0;
    std::size_t count = 1;
    EXPECT_TRUE(device->Read(&byte, 1, &count).Is(ErrorKind::Closed));
    EXPECT_EQ(count, 0u);
    std::size_t sent = 1;
    EXPECT_TRUE(device->WriteWithin("x", 1, 1000, &sent).Is(ErrorKind::Closed));
    EXPECT_EQ(sent, 0u);
}

// A pulled adapter: the reader learns it within a bounded wait, every read
// after answers the same error, and the port closes cleanly.
TEST_F(OpenContract, DeviceThatGoesAwayIsGone)
{
    auto device = Open();
    ASSERT_TRUE(device);
    far().Vanish(kSlot);
    Error error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!device->Gone() && std::chrono::steady_clock::now() < deadline) {
        device->WaitReadable(100);
        char chunk[64];
        std::size_t n = 0;
        error = device->Read(chunk, sizeof chunk, &n);
    }
    ASSERT_TRUE(device->Gone());
    EXPECT_TRUE(error);
    char chunk[64];
    std::size_t n = 0;
    EXPECT_EQ(device->Read(chunk, sizeof chunk, &n), error);
    EXPECT_EQ(device->WaitReadable(1000), WaitResult::Gone);
    EXPECT_FALSE(device->Close(true));
}

}  // namespace
}  // namespace contract
