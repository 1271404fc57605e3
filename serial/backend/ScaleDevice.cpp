/*
 * Keeps a process-wide table of names and opens devices on them. An open marks the name's entry
 * and gives the device its own reference to the far end, to which it passes settings and written
 * bytes and from which it collects due characters. Releasing the device clears the mark. The table
 * is touched under entriesMutex.
 */
#include "serial/backend/ScaleDevice.h"

#include "serial/backend/InProcessErrors.h"
#include "serial/backend/PacedDevice.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace serial::backend {

using namespace inprocess;

namespace {

// What the driver holds for the port, as a UART driver's buffer: what finds
// it full is lost and counted.
constexpr std::size_t kBuffered = 64 * 1024;

// `open` belongs to the name, not the far end: after a new attach, a device already open keeps the
// old far end and the name stays taken until its release.
struct Entry {
    std::weak_ptr<ScaleFarEnd> farEnd;
    bool open = false;
};

std::mutex entriesMutex;
std::map<std::string, Entry> entries;

// Callers check IsScaleName first, as substr throws on a name shorter than the scheme.
std::string ScaleName(const std::string& name) { return name.substr(kScaleScheme.size()); }

// The far end attached under `name`, or nothing; the caller holds entriesMutex.
std::shared_ptr<ScaleFarEnd> AttachedLocked(const std::string& name)
{
    const auto it = entries.find(name);
    return it == entries.end() ? nullptr : it->second.farEnd.lock();
}

class ScaleDevice final : public PacedDevice {
public:
    ScaleDevice(std::string name, std::shared_ptr<ScaleFarEnd> farEnd)
        : name_(std::move(name)), farEnd_(std::move(farEnd))
    {
    }
    // Closing here, not in the base destructor, lets Close still reach this class's overrides.
    ~ScaleDevice() override { Close(true); }

private:
    // What the line has brought, as the driver hands it on: a character with
    // an error reads as NUL where the port checks parity.
    void Arrive(Clock::time_point now, std::string& input) override
    {
        const bool checks = settings_.parity != Parity::None && settings_.parityCheck;
        for (const ReceivedCharacter& c : farEnd_->TakeDue(now)) {
            // Counted before the room check, so a character lost to a full buffer still adds its
            // errors.
            counters_.frame += c.framingError ? 1 : 0;
            counters_.parity += c.parityError ? 1 : 0;
            if (input.size() >= kBuffered) {
                ++counters_.bufferOverrun;
                continue;
            }
            // With even parity and parityCheck on, an 'A' with a parity error reads as NUL; with
            // parityCheck off it stays 'A'.
            input += (checks && (c.framingError || c.parityError)) ? '\0' : char(c.value);
        }
    }

    Clock::time_point NextArrival(Clock::time_point now) override { return farEnd_->NextDue(now); }

    void Configured(const LineSettings& settings, Clock::time_point now) override
    {
        settings_ = settings;
        farEnd_->Listen(settings, now);
    }

    void Written(std::string_view written) override { farEnd_->Hear(written); }
    std::optional<LineErrorCounters> Counters() const override { return counters_; }

    void Released() override
    {
        // Takes the mutex itself, so no caller may hold it while releasing a device.
        std::lock_guard lock(entriesMutex);
        entries[name_].open = false;
    }

    const std::string name_;
    const std::shared_ptr<ScaleFarEnd> farEnd_;
    LineSettings settings_;
    LineErrorCounters counters_;
};

}  // namespace

void AttachScale(const std::string& name, std::weak_ptr<ScaleFarEnd> farEnd)
{
    std::lock_guard lock(entriesMutex);
    // An open entry stays even when its far end has expired: erasing it would lose the mark and
    // let a second device open under the name.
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
    // Check and mark share one lock, so two threads opening the same name cannot both succeed.
    if (entries[ScaleName(name)].open)
        return Refuse(kBusy, error);
    entries[ScaleName(name)].open = true;
    *error = {};
    return std::make_unique<ScaleDevice>(ScaleName(name), std::move(farEnd));
}

}  // namespace serial::backend
