/*
 * Implements an in-process serial line shared by an opened device and the far end that drives it.
 * A registry maps each name to one LoopLine; OpenLoopDevice claims that line and hands it to a
 * LoopDevice, whose writes are turned into input by the answer function or an echo. Both ends work
 * on the same LoopLine fields under its mutex, and the condition variable wakes a waiting device
 * after input, a wake-up or a departure. A departure counter tells a device that its line went
 * away, even if it has come back since.
 */
#include "serial/backend/LoopDevice.h"

#include "serial/backend/InProcessErrors.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>

namespace serial::backend {

using namespace inprocess;

namespace {

std::mutex linesMutex;
// Weak entries, so the registry never keeps a line alive; guarded by linesMutex.
std::map<std::string, std::weak_ptr<LoopLine>> lines;

std::string LineName(const std::string& name) { return name.substr(kLoopScheme.size()); }

}  // namespace

bool IsLoopName(const std::string& name)
{
    return name.size() > kLoopScheme.size() && name.find('\0') == std::string::npos;
}

bool LoopLinePresent(const std::string& name)
{
    if (!IsLoopName(name))
        return false;
    // Of creates a line for a name nobody holds yet, and a new line is not away, so an unused name
    // counts as present; that line ends again when this pointer goes.
    const auto line = LoopLine::Of(LineName(name));
    std::lock_guard lock(line->mutex_);
    return !line->away_;
}

std::shared_ptr<LoopLine> LoopLine::Of(const std::string& name)
{
    std::lock_guard lock(linesMutex);
    // Names whose last holder is gone are dropped here, so the map does not grow with every name
    // once used.
    std::erase_if(lines, [](const auto& entry) { return entry.second.expired(); });
    if (auto line = lines[name].lock())
        return line;
    auto line = std::make_shared<LoopLine>();
    lines[name] = line;
    return line;
}

void LoopLine::Send(std::string_view bytes)
{
    std::lock_guard lock(mutex_);
    input_.append(bytes);
    changed_.notify_all();
}

void LoopLine::SetModemLines(const ModemLines& lines)
{
    std::lock_guard lock(mutex_);
    modem_ = lines;
}

void LoopLine::SetAnswer(Answer answer)
{
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
}

void LoopLine::GoAway()
{
    std::lock_guard lock(mutex_);
    if (away_)
        return;
    away_ = true;
    // Counted apart from away_, which ComeBack clears: a device opened at count 0 sees 1 from now
    // on and stays gone after the return. open_ is left set, so the name stays busy until that
    // device is released.
    ++departures_;
    input_.clear();  // what was not read is lost, as with a pulled adapter
    changed_.notify_all();
}

void LoopLine::ComeBack()
{
    std::lock_guard lock(mutex_);
    away_ = false;
}

std::optional<LineSettings> LoopLine::Settings() const
{
    std::lock_guard lock(mutex_);
    return settings_;
}

bool LoopLine::Dtr() const
{
    std::lock_guard lock(mutex_);
    return dtr_;
}

bool LoopLine::Rts() const
{
    std::lock_guard lock(mutex_);
    return rts_;
}

std::string LoopLine::Written() const
{
    std::lock_guard lock(mutex_);
    return written_;
}

bool LoopLine::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

class LoopDevice final : public Device {
public:
    // Holds the line open, from its `departures`-th return on; the caller
    // has checked that it was free.
    LoopDevice(std::shared_ptr<LoopLine> line, std::uint64_t departures)
        : line_(std::move(line)), openedAt_(departures)
    {
    }
    ~LoopDevice() override { Close(true); }

    Error Read(char* buffer, std::size_t capacity, std::size_t* count) override
    {
        *count = 0;
        std::lock_guard lock(line_->mutex_);
        if (const Error err = Unusable())
            return err;
        *count = std::min(capacity, line_->input_.size());
        std::memcpy(buffer, line_->input_.data(), *count);
        line_->input_.erase(0, *count);
        return {};
    }

    bool Gone() const override
    {
        std::lock_guard lock(line_->mutex_);
        return GoneLocked();
    }

    WaitResult WaitReadable(int limitMs, bool wantInput) override
    {
        std::unique_lock lock(line_->mutex_);
        // A departure ends the wait only for a caller that wants input; with wantInput false only
        // Wake or the limit does.
        const auto ready = [&] {
            return line_->woken_ || (wantInput && (!line_->input_.empty() || GoneLocked()));
        };
        line_->changed_.wait_for(lock, std::chrono::milliseconds(std::max(limitMs, 0)), ready);
        // Gone is reported before input, and input before a wake. A wake that loses to either
        // stays set in woken_, so the next wait returns at once instead of missing it.
        if (wantInput && GoneLocked())
            return WaitResult::Gone;
        if (wantInput && !line_->input_.empty())
            return WaitResult::Readable;
        if (line_->woken_) {
            line_->woken_ = false;
            return WaitResult::Woken;
        }
        return WaitResult::TimedOut;
    }

    void Wake() override
    {
        std::lock_guard lock(line_->mutex_);
        line_->woken_ = true;
        line_->changed_.notify_all();
    }

    Error Configure(const LineSettings& settings) override
    {
        std::lock_guard lock(line_->mutex_);
        if (const Error err = Unusable())
            return err;
        if (settings.baud <= 0 || settings.dataBits < 5 || settings.dataBits > 8)
            return kSettingRefused;
        line_->settings_ = settings;
        return {};
    }

    Error SetDtr(bool on) override { return SetLine(&LoopLine::dtr_, on); }
    Error SetRts(bool on) override { return SetLine(&LoopLine::rts_, on); }

    ModemLines ReadModemLines() override
    {
        std::lock_guard lock(line_->mutex_);
        return Unusable() ? ModemLines{} : line_->modem_;
    }

    Error InputQueueCount(int* count) override
    {
        std::lock_guard lock(line_->mutex_);
        *count = 0;
        if (const Error err = Unusable())
            return err;
        *count = static_cast<int>(std::min<std::size_t>(line_->input_.size(), INT32_MAX));
        return {};
    }

    Error OutputQueueCount(int* count) override
    {
        std::lock_guard lock(line_->mutex_);
        *count = 0;  // what is written is given back at once
        return Unusable();
    }

    Error Discard(Queue queue) override
    {
        std::lock_guard lock(line_->mutex_);
        if (const Error err = Unusable())
            return err;
        if (queue != Queue::Output)
            line_->input_.clear();
        return {};
    }

    Error WriteWithin(const char* data, std::size_t size, std::int64_t, std::size_t* sent) override
    {
        std::lock_guard lock(line_->mutex_);
        *sent = 0;
        if (const Error err = Unusable())
            return err;
        line_->written_.append(data, size);
        const std::string_view written(data, size);
        // written_ already holds these bytes when the answer runs. With no answer set, writing AB
        // adds AB to input_; with Silent it adds nothing, yet the write still reports 2 bytes
        // sent.
        line_->input_.append(line_->answer_ ? line_->answer_(written, line_->settings_) : std::string(written));
        line_->changed_.notify_all();
        *sent = size;
        return {};
    }

    std::optional<LineErrorCounters> ReadLineErrorCounters() override { return std::nullopt; }

    void Release() override
    {
        std::lock_guard lock(line_->mutex_);
        // Only the first release frees the name: by a second one another device may have opened
        // the line, and clearing open_ then would let a third in beside it.
        if (!released_)
            line_->open_ = false;
        released_ = true;
    }

    Error Close(bool dropModemLines) override
    {
        {
            // This lock must end before Release, which takes the same non-recursive mutex.
            std::lock_guard lock(line_->mutex_);
            if (released_)
                return {};
            if (dropModemLines && !GoneLocked())
                line_->dtr_ = line_->rts_ = false;
        }
        Release();
        return {};
    }

private:
    bool GoneLocked() const { return line_->departures_ != openedAt_; }

    // Why nothing can be done on the line now, or 0.
    Error Unusable() const
    {
        // Gone comes before closed, so a device released after its line left still answers kGone.
        if (GoneLocked())
            return kGone;
        return released_ ? kClosed : Error{};
    }

    Error SetLine(bool LoopLine::*line, bool on)
    {
        std::lock_guard lock(line_->mutex_);
        if (const Error err = Unusable())
            return err;
        (*line_).*line = on;
        return {};
    }

    const std::shared_ptr<LoopLine> line_;
    const std::uint64_t openedAt_;
    bool released_ = false;
};

std::unique_ptr<Device> OpenLoopDevice(const std::string& name, Error* error)
{
    if (!IsLoopName(name))
        return Refuse(kAbsent, error);
    auto line = LoopLine::Of(LineName(name));
    std::uint64_t departures = 0;
    {
        std::lock_guard lock(line->mutex_);
        if (line->away_)
            return Refuse(kAbsent, error);
        if (line->open_)
            return Refuse(kBusy, error);
        // Checked and claimed under one lock, so of two opens at once one gets the line and the
        // other kBusy.
        line->open_ = true;
        // A wake meant for the previous device must not end this one's first wait.
        line->woken_ = false;
        departures = line->departures_;
    }
    *error = {};
    return std::make_unique<LoopDevice>(std::move(line), departures);
}

}  // namespace serial::backend
