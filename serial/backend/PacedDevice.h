#pragma once
// The part the in-process devices whose input comes over time share
// (replay://, scale://): the input the port has not read, the waits with
// their wake, and the closed state. A device says what has arrived by a
// given time and when more may; nothing arrives before the first Configure.
#include "serial/backend/SerialBackend.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

namespace serial::backend {

class PacedDevice : public Device {
public:
    using Clock = std::chrono::steady_clock;

    Error Read(char* buffer, std::size_t capacity, std::size_t* count) override;
    bool Gone() const override { return false; }
    WaitResult WaitReadable(int limitMs, bool wantInput) override;
    void Wake() override;
    Error Configure(const LineSettings& settings) override;
    Error SetDtr(bool) override { return Usable(); }
    Error SetRts(bool) override { return Usable(); }
    ModemLines ReadModemLines() override { return {}; }
    Error InputQueueCount(int* count) override;
    Error OutputQueueCount(int* count) override;
    Error Discard(Queue queue) override;
    Error WriteWithin(const char* data, std::size_t size, std::int64_t limitMs, std::size_t* sent) override;
    std::optional<LineErrorCounters> ReadLineErrorCounters() override;
    void Release() override;
    Error Close(bool dropModemLines) override;

protected:
    // Each is called with the device's lock held, and never after Release.
    // Appends to `input` what has arrived by `now`.
    virtual void Arrive(Clock::time_point now, std::string& input) = 0;
    // When Arrive may next have something; a wait ends then at the latest.
    virtual Clock::time_point NextArrival(Clock::time_point now) = 0;
    // The port set its line at `now` (checked: a rate, 5 to 8 data bits);
    // what arrived at the old settings has been taken in.
    virtual void Configured(const LineSettings& settings, Clock::time_point now) = 0;
    // What the port wrote; it leaves at once.
    virtual void Written(std::string_view) {}
    // Nothing when the device keeps none.
    virtual std::optional<LineErrorCounters> Counters() const { return std::nullopt; }
    // The port lets go of the device.
    virtual void Released() {}

private:
    Error Usable();
    void Pull(Clock::time_point now);

    std::mutex mutex_;
    std::condition_variable changed_;  // woken, or the line set anew
    std::string input_;
    bool started_ = false;  // by the first Configure
    unsigned configured_ = 0;
    bool woken_ = false;
    bool closed_ = false;
};

}  // namespace serial::backend
