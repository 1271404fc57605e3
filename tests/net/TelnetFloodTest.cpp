// Servers that send Telnet commands without end and never a data byte: an
// open ends within its limit, every call on an open port within its own, the
// reader gets each Read back at once, and reading the commands takes little
// of a core.
#include "serial/ComPortNotifier.h"
#include "serial/backend/NetworkDevice.h"
#include "serial/backend/SerialBackend.h"
#include "tests/net/TelnetFloodServer.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/types.h>
#include <thread>

namespace {

using namespace serial::backend;
using namespace std::chrono_literals;
using nettest::TelnetFloodServer;
using Clock = std::chrono::steady_clock;

// A write given this long, and the device's limit for Discard and Close.
constexpr int kWriteLimitMs = 1000;
constexpr int kRequestLimitMs = 1000;
// A Read takes what one read of the socket brings; far below this.
constexpr int kPromptMs = 500;
// Room for a loaded machine under the sanitizers.
constexpr int kMarginMs = 1500;
// While commands flood, the reader takes less than this share of a core
// (reading them as fast as they come takes most of one), and is runnable,
// running or waiting for a core, less than this share of the time: a reader
// that never sleeps is runnable all the time, however busy the machine and
// however little of a core it gets.
constexpr double kReadingShare = 0.35;
constexpr double kRunnableShare = 0.9;

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Runs `call` on a thread of its own and returns how long it took. A call
// still running after `limitMs` is freed by stopping the server, so one
// that would not end fails the test instead of hanging it.
long long MsTaken(const std::function<void()>& call, int limitMs, TelnetFloodServer& server)
{
    std::atomic<long long> taken{-1};
    std::thread thread([&] {
        const auto start = Clock::now();
        call();
        taken = MsSince(start);
    });
    if (!testsupport::WaitUntil([&] { return taken >= 0; }, limitMs))
        server.Stop();
    thread.join();
    return taken;
}

// How long the process's threads other than `except` have run, and have
// waited for a core, in seconds.
struct ThreadTimes {
    double running = 0;
    double waiting = 0;
};

ThreadTimes TimesOfThreadsBut(pid_t except)
{
    ThreadTimes times;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == std::to_string(except))
            continue;
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long runningNs = 0;
        unsigned long long waitingNs = 0;
        if (schedstat >> runningNs >> waitingNs) {
            times.running += static_cast<double>(runningNs) / 1e9;
            times.waiting += static_cast<double>(waitingNs) / 1e9;
        }
    }
    return times;
}

std::unique_ptr<Device> OpenNegotiated(const TelnetFloodServer& server)
{
    Error error;
    auto device = OpenDevice(server.Rfc2217Name(), &error);
    EXPECT_TRUE(device) << SystemErrorText(error);
    return device;
}

class IgnoredEvents final : public serial::NotifierEvents {
    void BytesArrived() override {}
    void LinesChanged(ModemLines) override {}
    void OutputDrained() override {}
    void DeviceGone(Error) override {}
};

TEST(TelnetFlood, AnOpenEndsWithinTheOpenLimit)
{
    for (const auto& flood : nettest::TelnetFloods()) {
        SCOPED_TRACE(flood.name);
        TelnetFloodServer server(flood, false);
        std::unique_ptr<Device> device;
        Error error;
        const long long ms = MsTaken([&] { device = OpenDevice(server.Rfc2217Name(), &error); },
                                     kNetworkOpenLimitMs + kMarginMs, server);
        EXPECT_LT(ms, kNetworkOpenLimitMs + kMarginMs);
        EXPECT_FALSE(device);
        EXPECT_EQ(error.code, ETIMEDOUT) << "the server never took the COM-PORT-OPTION";
    }
}

TEST(TelnetFlood, AWriteEndsInTimeWhileTheReaderGetsEachReadBackAtOnce)
{
    for (const auto& flood : nettest::TelnetFloods()) {
        SCOPED_TRACE(flood.name);
        TelnetFloodServer server(flood, true);
        auto device = OpenNegotiated(server);
        ASSERT_TRUE(device);
        server.Flood();

        // The port's reader: waits and reads, as its thread does.
        std::atomic<bool> stop{false};
        std::atomic<long long> longestRead{0};
        std::thread reader([&] {
            char chunk[4096];
            while (!stop) {
                device->WaitReadable(100);
                const auto start = Clock::now();
                std::size_t count = 0;
                device->Read(chunk, sizeof chunk, &count);
                longestRead = std::max(longestRead.load(), MsSince(start));
            }
        });
        std::this_thread::sleep_for(200ms);

        Error written{ErrorKind::Failed, -1};
        std::size_t sent = 0;
        EXPECT_LT(MsTaken([&] { written = device->WriteWithin("ping\r", 5, kWriteLimitMs, &sent); },
                          kWriteLimitMs + kMarginMs, server),
                  kWriteLimitMs + kMarginMs);
        EXPECT_EQ(written.code, 0);
        EXPECT_EQ(sent, 5u);
        EXPECT_TRUE(testsupport::WaitUntil(
            [&] {
                const auto got = server.Received();
                return std::string(got.begin(), got.end()).find("ping\r") != std::string::npos;
            },
            2000));

        EXPECT_LT(MsTaken([&] {
                              stop = true;
                              reader.join();
                          }, kPromptMs + kMarginMs, server),
                  kPromptMs + kMarginMs);
        EXPECT_LT(longestRead.load(), kPromptMs);
    }
}

TEST(TelnetFlood, ModemLinesDiscardAndCloseEndInTime)
{
    const struct {
        const char* name;
        int limitMs;
        std::function<void(Device&)> call;
    } calls[] = {
        {"ReadModemLines", kPromptMs, [](Device& d) { d.ReadModemLines(); }},
        {"Discard", kRequestLimitMs, [](Device& d) { EXPECT_EQ(d.Discard(Queue::Both).code, 0); }},
        {"Close", kRequestLimitMs, [](Device& d) { EXPECT_EQ(d.Close(true).code, 0); }},
    };
    // Each call on a port of its own: one that never ends, freed by stopping
    // the flood, cannot hide another.
    for (const auto& flood : nettest::TelnetFloods()) {
        for (const auto& c : calls) {
            SCOPED_TRACE(flood.name + ": " + c.name);
            TelnetFloodServer server(flood, true);
            auto device = OpenNegotiated(server);
            ASSERT_TRUE(device);
            server.Flood();
            std::this_thread::sleep_for(200ms);
            EXPECT_LT(MsTaken([&] { c.call(*device); }, c.limitMs + kMarginMs, server), c.limitMs + kMarginMs);
        }
    }
}

TEST(TelnetFlood, ReadingCommandsAloneTakesLittleOfACore)
{
    for (const auto& flood : nettest::TelnetFloods()) {
        SCOPED_TRACE(flood.name);
        TelnetFloodServer server(flood, true);
        auto device = OpenNegotiated(server);
        ASSERT_TRUE(device);
        serial::InputQueue queue;
        IgnoredEvents events;
        {
            serial::ComPortNotifier notifier(*device, queue, events);
            server.Flood();
            std::this_thread::sleep_for(300ms);
            const ThreadTimes before = TimesOfThreadsBut(server.ThreadId());
            const auto start = Clock::now();
            std::this_thread::sleep_for(1s);
            const ThreadTimes after = TimesOfThreadsBut(server.ThreadId());
            const double seconds = static_cast<double>(MsSince(start)) / 1000;
            const double running = (after.running - before.running) / seconds;
            const double runnable = running + (after.waiting - before.waiting) / seconds;
            EXPECT_LT(running, kReadingShare) << "of a core";
            EXPECT_LT(runnable, kRunnableShare) << "of the time";
            server.Stop();  // a reader that never lets go ends with the flood
        }
        EXPECT_EQ(queue.Waiting(), 0) << "commands are no data";
    }
}

}  // namespace
