// Name lookups of network ports against a name server of the test's own (the
// resolver seam): one that never answers, one that answers late, one that
// keeps timing out. Only loopback addresses are ever answered.
#include "serial/backend/TcpConnection.h"
#include "tests/net/LoopbackListener.h"
#include "tests/net/StandInNameServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <netdb.h>
#include <thread>

namespace {

namespace backend = serial::backend;
using backend::TcpConnection;
using Clock = std::chrono::steady_clock;

int ThreadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

class NameLookup : public testing::Test {
protected:
    // The lookups are answered here, while `names` still exists, so that a held thread does not
    // carry over into the next test's count.
    void TearDown() override
    {
        names.Answer(EAI_NONAME);
        // Held lookup threads end once answered.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (ThreadCount() > threadsBefore && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    int threadsBefore = ThreadCount();
    nettest::StandInNameServer names;
};

TEST_F(NameLookup, OpensOfANameThatNeverAnswersLeaveOneLookupBehind)
{
    for (int i = 0; i < 20; ++i) {
        serial::backend::Error error;
        EXPECT_FALSE(TcpConnection::Connect("silent.test", 4001, 20, &error));
        EXPECT_EQ(error.code, ETIMEDOUT);
    }
    // Twenty opens of 20 ms each gave up, yet at most one extra thread may remain: the later opens
    // joined the first one's lookup.
    EXPECT_LE(ThreadCount(), threadsBefore + 1);
    EXPECT_EQ(names.Calls(), 1);
}

TEST_F(NameLookup, ALaterOpenOfTheSameNameTakesTheAnswerOfTheLookupInFlight)
{
    nettest::LoopbackListener listener;
    ASSERT_NE(listener.Port(), 0);
    auto open = [&] {
        serial::backend::Error error;
        auto connection = TcpConnection::Connect("late.test", listener.Port(), 20000, &error);
        return connection ? 0 : error.code;
    };
    auto first = std::async(std::launch::async, open);
    // The second open must start with the first lookup already in flight, or it would prove
    // nothing about sharing.
    while (names.Calls() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto second = std::async(std::launch::async, open);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the second open is waiting by now
    names.Answer(0);
    // Nobody calls `Accept`: the kernel completes both handshakes within the listener's backlog of
    // 4.
    EXPECT_EQ(first.get(), 0);
    EXPECT_EQ(second.get(), 0);
    EXPECT_EQ(names.Calls(), 1);
}

TEST_F(NameLookup, ANameWhoseLookupsTimeOutIsAskedAgainOnlyAfterABackOff)
{
    names.Answer(EAI_AGAIN);
    serial::backend::Error error;
    EXPECT_FALSE(TcpConnection::Connect("timing-out.test", 4001, 3000, &error));
    EXPECT_EQ(error.code, ETIMEDOUT);
    for (int i = 0; i < 10; ++i) {
        const auto start = Clock::now();
        EXPECT_FALSE(TcpConnection::Connect("timing-out.test", 4001, 3000, &error));
        EXPECT_EQ(error.code, ETIMEDOUT);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500)) << "in the back-off an open fails at once";
    }
    EXPECT_LE(names.Calls(), 2) << "one lookup, another if the back-off ended meanwhile";
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // The loop keeps opening because it takes an open to start the next lookup.
    while (names.Calls() < 2 && Clock::now() < deadline) {
        TcpConnection::Connect("timing-out.test", 4001, 100, &error);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(names.Calls(), 2) << "the back-off ends";
}

}  // namespace
