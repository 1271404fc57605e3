/*
 * Implements the buffering, waiting and closing for devices whose input becomes due as time
 * passes. No thread produces input: each call that looks at it first pulls in what the derived
 * class says has arrived by now, and a wait sleeps until the next arrival may be due. One mutex
 * guards the shared state and is held while the derived class's hooks run, so a hook must not call
 * back into a public method that locks it.
 */
#include "serial/backend/PacedDevice.h"

#include "serial/backend/InProcessErrors.h"

#include <algorithm>
#include <cstring>

namespace serial::backend {

using namespace inprocess;

Error PacedDevice::Read(char* buffer, std::size_t capacity, std::size_t* count)
{
    std::lock_guard lock(mutex_);
    *count = 0;
    if (closed_)
        return kClosed;
    Pull(Clock::now());
    *count = std::min(capacity, input_.size());
    std::memcpy(buffer, input_.data(), *count);
    input_.erase(0, *count);
    return {};
}

WaitResult PacedDevice::WaitReadable(int limitMs, bool wantInput)
{
    std::unique_lock lock(mutex_);
    // A negative limit counts as zero, which still looks once for input and a wake before timing
    // out.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(limitMs, 0));
    for (;;) {
        const auto now = Clock::now();
        if (wantInput)
            Pull(now);
        // Input goes before a wake. A wake pending at that moment stays set and is reported by a
        // later wait.
        if (wantInput && !input_.empty())
            return WaitResult::Readable;
        if (woken_) {
            woken_ = false;
            return WaitResult::Woken;
        }
        if (now >= deadline)
            return WaitResult::TimedOut;
        auto until = deadline;
        // Before the first Configure nothing can arrive, so only a wake, a new setting or the
        // deadline ends the sleep.
        if (wantInput && started_ && !closed_)
            until = std::min(until, NextArrival(now));
        // A new setting changes the pace, which makes `until` stale. The changed count ends the
        // sleep so that the loop asks NextArrival again.
        const unsigned seen = configured_;
        changed_.wait_until(lock, until, [&] { return woken_ || configured_ != seen; });
    }
}

void PacedDevice::Wake()
{
    std::lock_guard lock(mutex_);
    woken_ = true;
    changed_.notify_all();
}

Error PacedDevice::Configure(const LineSettings& settings)
{
    std::lock_guard lock(mutex_);
    if (closed_)
        return kClosed;
    if (settings.baud <= 0 || settings.dataBits < 5 || settings.dataBits > 8)
        return kSettingRefused;
    const auto now = Clock::now();
    Pull(now);  // what came at the old settings stays as it came
    Configured(settings, now);
    started_ = true;
    ++configured_;
    changed_.notify_all();
    return {};
}

Error PacedDevice::InputQueueCount(int* count)
{
    std::lock_guard lock(mutex_);
    *count = 0;
    if (closed_)
        return kClosed;
    // Pulling first makes the count include bytes already due but not yet taken in.
    Pull(Clock::now());
    *count = static_cast<int>(std::min<std::size_t>(input_.size(), INT32_MAX));
    return {};
}

Error PacedDevice::OutputQueueCount(int* count)
{
    *count = 0;  // what is written leaves at once
    return Usable();
}

Error PacedDevice::Discard(Queue queue)
{
    std::lock_guard lock(mutex_);
    if (closed_)
        return kClosed;
    if (queue != Queue::Output) {
        // Bytes already due are dropped too; without the pull they would turn up in the next read.
        Pull(Clock::now());
        input_.clear();
    }
    return {};
}

Error PacedDevice::WriteWithin(const char* data, std::size_t size, std::int64_t, std::size_t* sent)
{
    std::lock_guard lock(mutex_);
    *sent = 0;
    if (closed_)
        return kClosed;
    Written(std::string_view(data, size));
    *sent = size;
    return {};
}

std::optional<LineErrorCounters> PacedDevice::ReadLineErrorCounters()
{
    std::lock_guard lock(mutex_);
    if (!closed_)
        Pull(Clock::now());
    return Counters();
}

void PacedDevice::Release()
{
    std::lock_guard lock(mutex_);
    if (closed_)
        return;
    // Set before Released runs, and checked above, so a Close after a Release does not call the
    // hook twice.
    closed_ = true;
    Released();
}

Error PacedDevice::Close(bool)
{
    Release();
    return {};
}

Error PacedDevice::Usable()
{
    std::lock_guard lock(mutex_);
    return closed_ ? kClosed : Error{};
}

void PacedDevice::Pull(Clock::time_point now)
{
    if (started_ && !closed_)
        Arrive(now, input_);
}

}  // namespace serial::backend
