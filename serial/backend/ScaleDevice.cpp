#include "serial/backend/ScaleDevice.h"

#include "serial/backend/InProcessErrors.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

namespace serial::backend {

using namespace inprocess;

namespace {

using Clock = ScaleFarEnd::Clock;

// What the driver holds for the port, as a UART driver's buffer: what finds
// it full is lost and counted.
constexpr std::size_t kBuffered = 64 * 1024;

struct Entry {
    std::weak_ptr<ScaleFarEnd> farEnd;
    bool open = false;
};

std::mutex entriesMutex;
std::map<std::string, Entry> entries;

std::string ScaleName(const std::string& name) { return name.substr(kScaleScheme.size()); }

// The far end attached under `name`, or nothing; the caller holds entriesMutex.
std::shared_ptr<ScaleFarEnd> AttachedLocked(const std::string& name)
{
    const auto it = entries.find(name);
    return it == entries.end() ? nullptr : it->second.farEnd.lock();
}

class ScaleDevice final : public Device {
public:
    ScaleDevice(std::string name, std::shared_ptr<ScaleFarEnd> farEnd)
        : name_(std::move(name)), farEnd_(std::move(farEnd))
    {
    }
    ~ScaleDevice() override { Close(true); }

    Error Read(char* buffer, std::size_t capacity, std::size_t* count) override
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

    bool Gone() const override { return false; }

    WaitResult WaitReadable(int limitMs, bool wantInput) override
    {
        std::unique_lock lock(mutex_);
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(limitMs, 0));
        for (;;) {
            const auto now = Clock::now();
            if (wantInput && !closed_)
                Pull(now);
            if (wantInput && !input_.empty())
                return WaitResult::Readable;
            if (woken_) {
                woken_ = false;
                return WaitResult::Woken;
            }
            if (now >= deadline)
                return WaitResult::TimedOut;
            auto until = deadline;
            if (wantInput && listening_ && !closed_)
                until = std::min(until, farEnd_->NextDue(now));
            const unsigned seen = reconfigured_;
            changed_.wait_until(lock, until, [&] { return woken_ || reconfigured_ != seen; });
        }
    }

    void Wake() override
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
        changed_.notify_all();
    }

    Error Configure(const LineSettings& settings) override
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return kClosed;
        if (settings.baud <= 0 || settings.dataBits < 5 || settings.dataBits > 8)
            return kSettingRefused;
        const auto now = Clock::now();
        Pull(now);  // what came at the old settings stays as it came
        settings_ = settings;
        listening_ = true;
        farEnd_->Listen(settings, now);
        ++reconfigured_;
        changed_.notify_all();
        return {};
    }

    Error SetDtr(bool) override { return Usable(); }
    Error SetRts(bool) override { return Usable(); }
    ModemLines ReadModemLines() override { return {}; }

    Error InputQueueCount(int* count) override
    {
        std::lock_guard lock(mutex_);
        *count = 0;
        if (closed_)
            return kClosed;
        Pull(Clock::now());
        *count = static_cast<int>(input_.size());
        return {};
    }

    Error OutputQueueCount(int* count) override
    {
        *count = 0;  // the far end takes what is written at once
        return Usable();
    }

    Error Discard(Queue queue) override
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return kClosed;
        if (queue != Queue::Output) {
            Pull(Clock::now());
            input_.clear();
        }
        return {};
    }

    Error WriteWithin(const char* data, std::size_t size, std::int64_t, std::size_t* sent) override
    {
        std::lock_guard lock(mutex_);
        *sent = 0;
        if (closed_)
            return kClosed;
        farEnd_->Hear(std::string_view(data, size));
        *sent = size;
        return {};
    }

    std::optional<LineErrorCounters> ReadLineErrorCounters() override
    {
        std::lock_guard lock(mutex_);
        if (!closed_)
            Pull(Clock::now());
        return counters_;
    }

    void Release() override
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        closed_ = true;
        std::lock_guard entriesLock(entriesMutex);
        entries[name_].open = false;
    }

    Error Close(bool) override
    {
        Release();
        return {};
    }

private:
    Error Usable()
    {
        std::lock_guard lock(mutex_);
        return closed_ ? kClosed : Error{};
    }

    // Takes in what the line has brought, as the driver hands it on: a
    // character with an error reads as NUL where the port checks parity.
    void Pull(Clock::time_point now)
    {
        if (!listening_)
            return;
        const bool checks = settings_.parity != Parity::None && settings_.parityCheck;
        for (const ReceivedCharacter& c : farEnd_->TakeDue(now)) {
            counters_.frame += c.framingError ? 1 : 0;
            counters_.parity += c.parityError ? 1 : 0;
            if (input_.size() >= kBuffered) {
                ++counters_.bufferOverrun;
                continue;
            }
            input_ += (checks && (c.framingError || c.parityError)) ? '\0' : char(c.value);
        }
    }

    const std::string name_;
    const std::shared_ptr<ScaleFarEnd> farEnd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string input_;
    LineSettings settings_;
    LineErrorCounters counters_;
    bool listening_ = false;  // since the first Configure
    unsigned reconfigured_ = 0;
    bool woken_ = false;
    bool closed_ = false;
};

}  // namespace

void AttachScale(const std::string& name, std::weak_ptr<ScaleFarEnd> farEnd)
{
    std::lock_guard lock(entriesMutex);
    std::erase_if(entries, [](const auto& entry) { return entry.second.farEnd.expired() && !entry.second.open; });
    entries[name].farEnd = std::move(farEnd);
}

bool IsScaleName(const std::string& name)
{
    return name.size() > kScaleScheme.size() && name.find('\0') == std::string::npos;
}

bool ScalePresent(const std::string& name)
{
    if (!IsScaleName(name))
        return false;
    std::lock_guard lock(entriesMutex);
    return AttachedLocked(ScaleName(name)) != nullptr;
}

std::unique_ptr<Device> OpenScaleDevice(const std::string& name, Error* error)
{
    if (!IsScaleName(name))
        return Refuse(kAbsent, error);
    std::lock_guard lock(entriesMutex);
    auto farEnd = AttachedLocked(ScaleName(name));
    if (!farEnd)
        return Refuse(kAbsent, error);
    if (entries[ScaleName(name)].open)
        return Refuse(kBusy, error);
    entries[ScaleName(name)].open = true;
    *error = {};
    return std::make_unique<ScaleDevice>(ScaleName(name), std::move(farEnd));
}

}  // namespace serial::backend
