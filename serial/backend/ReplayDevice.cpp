#include "serial/backend/ReplayDevice.h"

#include "serial/backend/InProcessErrors.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace serial::backend {

using namespace inprocess;

namespace {

using Clock = std::chrono::steady_clock;

std::string PathOf(const std::string& name) { return name.substr(kReplayScheme.size()); }

bool IsPlainFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The whole file, or the error of its open or read.
Error ReadWhole(const std::string& path, std::string* bytes)
{
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return errno ? SystemError(errno) : kAbsent;
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes->append(chunk, n);
    const Error err = std::ferror(file) ? (errno ? SystemError(errno) : kAbsent) : Error{};
    std::fclose(file);
    return err;
}

class ReplayDevice final : public Device {
public:
    explicit ReplayDevice(std::string bytes) : bytes_(std::move(bytes)) {}

    Error Read(char* buffer, std::size_t capacity, std::size_t* count) override
    {
        std::lock_guard lock(mutex_);
        *count = 0;
        if (closed_)
            return kClosed;
        Advance();
        *count = std::min(capacity, released_ - read_);
        std::memcpy(buffer, bytes_.data() + read_, *count);
        read_ += *count;
        return {};
    }

    bool Gone() const override { return false; }

    WaitResult WaitReadable(int limitMs, bool wantInput) override
    {
        std::unique_lock lock(mutex_);
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(limitMs, 0));
        for (;;) {
            Advance();
            if (wantInput && released_ > read_)
                return WaitResult::Readable;
            if (woken_) {
                woken_ = false;
                return WaitResult::Woken;
            }
            const auto now = Clock::now();
            if (now >= deadline)
                return WaitResult::TimedOut;
            auto until = deadline;
            if (wantInput && started_ && released_ < bytes_.size()) {
                const auto next = std::chrono::duration<double>((1.0 - carry_) / CharactersPerSecond(settings_));
                until = std::min(until, now + std::chrono::ceil<std::chrono::microseconds>(next));
            }
            woke_.wait_until(lock, until, [&] { return woken_; });
        }
    }

    void Wake() override
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
        woke_.notify_all();
    }

    Error Configure(const LineSettings& settings) override
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return kClosed;
        if (settings.baud <= 0 || settings.dataBits < 5 || settings.dataBits > 8)
            return kSettingRefused;
        Advance();  // what the old pace released stays released
        settings_ = settings;
        if (!started_)
            last_ = Clock::now();
        started_ = true;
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
        Advance();
        *count = static_cast<int>(std::min<std::size_t>(released_ - read_, INT32_MAX));
        return {};
    }

    Error OutputQueueCount(int* count) override
    {
        *count = 0;
        return Usable();
    }

    Error Discard(Queue queue) override
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return kClosed;
        if (queue != Queue::Output) {
            Advance();
            read_ = released_;
        }
        return {};
    }

    Error WriteWithin(const char*, std::size_t size, std::int64_t, std::size_t* sent) override
    {
        *sent = 0;
        if (const Error err = Usable())
            return err;
        *sent = size;  // taken and dropped: a recording does not listen
        return {};
    }

    std::optional<LineErrorCounters> ReadLineErrorCounters() override { return std::nullopt; }

    void Release() override
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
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

    // Releases what the line has carried since the last look.
    void Advance()
    {
        if (!started_)
            return;
        const auto now = Clock::now();
        const double due = std::chrono::duration<double>(now - last_).count() * CharactersPerSecond(settings_) + carry_;
        last_ = now;
        const double whole = std::floor(due);
        carry_ = due - whole;
        released_ = static_cast<std::size_t>(std::min<double>(double(bytes_.size()), double(released_) + whole));
        if (released_ == bytes_.size())
            carry_ = 0;
    }

    std::mutex mutex_;
    std::condition_variable woke_;
    const std::string bytes_;
    LineSettings settings_;
    bool started_ = false;  // by the first Configure
    Clock::time_point last_;
    double carry_ = 0;           // part of the next byte already on its way
    std::size_t released_ = 0;   // bytes the line has carried so far
    std::size_t read_ = 0;       // of those, taken
    bool woken_ = false;
    bool closed_ = false;
};

}  // namespace

double CharactersPerSecond(const LineSettings& s)
{
    const double stop = s.stopBits == StopBits::One ? 1.0 : s.stopBits == StopBits::OneAndHalf ? 1.5 : 2.0;
    const double bits = 1.0 + s.dataBits + (s.parity == Parity::None ? 0.0 : 1.0) + stop;
    return s.baud / bits;
}

bool IsReplayName(const std::string& name)
{
    return name.size() > kReplayScheme.size() && name.find('\0') == std::string::npos;
}

bool ReplayFileReadable(const std::string& name)
{
    if (!IsReplayName(name) || !IsPlainFile(PathOf(name)))
        return false;
    std::FILE* file = std::fopen(PathOf(name).c_str(), "rb");
    if (file)
        std::fclose(file);
    return file != nullptr;
}

std::unique_ptr<Device> OpenReplayDevice(const std::string& name, Error* error)
{
    if (!IsReplayName(name) || !IsPlainFile(PathOf(name)))
        return Refuse(kAbsent, error);
    std::string bytes;
    if (const Error err = ReadWhole(PathOf(name), &bytes))
        return Refuse(err, error);
    *error = {};
    return std::make_unique<ReplayDevice>(std::move(bytes));
}

}  // namespace serial::backend
