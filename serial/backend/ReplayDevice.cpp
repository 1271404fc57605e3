/*
 * Plays a file's bytes as timed serial input. OpenReplayDevice reads the file into memory, and
 * ReplayDevice then works out from the elapsed time and the line settings how many bytes are due,
 * keeping the fraction of a byte for the next look. PacedDevice supplies the locking and calls
 * Arrive and NextArrival only after Configured has set the pace and the starting time.
 */
#include "serial/backend/ReplayDevice.h"

#include "serial/backend/InProcessErrors.h"
#include "serial/backend/PacedDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace serial::backend {

using namespace inprocess;

namespace {

// The name must be at least as long as the scheme, or substr throws; callers test IsReplayName
// first.
std::string PathOf(const std::string& name) { return name.substr(kReplayScheme.size()); }

bool IsPlainFile(const std::string& path)
{
    // With the error_code overload a path that cannot be examined gives false instead of an
    // exception.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The whole file, or the error of its open or read.
Error ReadWhole(const std::string& path, std::string* bytes)
{
    // Cleared so that a failure which sets no errno is reported as kAbsent, not as some earlier
    // error.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return errno ? SystemError(errno) : kAbsent;
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes->append(chunk, n);
    // Taken before fclose, which may change errno.
    const Error err = std::ferror(file) ? (errno ? SystemError(errno) : kAbsent) : Error{};
    std::fclose(file);
    return err;
}

class ReplayDevice final : public PacedDevice {
public:
    explicit ReplayDevice(std::string bytes) : bytes_(std::move(bytes)) {}

private:
    // Releases what the line has carried since the last look.
    void Arrive(Clock::time_point now, std::string& input) override
    {
        // At 9600 baud with 10 bits a character the line carries 960 bytes a second. A look after
        // 10 ms finds 9.6 due: 9 are released and 0.6 stays in carry_.
        const double due = std::chrono::duration<double>(now - last_).count() * CharactersPerSecond(settings_) + carry_;
        last_ = now;
        const double whole = std::floor(due);
        carry_ = due - whole;
        // The minimum is taken in double, so a long gap between looks cannot overflow the
        // conversion to size_t.
        const auto released = static_cast<std::size_t>(std::min<double>(double(bytes_.size()), double(released_) + whole));
        input.append(bytes_, released_, released - released_);
        released_ = released;
        if (released_ == bytes_.size())
            carry_ = 0;
    }

    Clock::time_point NextArrival(Clock::time_point now) override
    {
        // With nothing left to play, the waiter's own deadline decides.
        if (released_ == bytes_.size())
            return Clock::time_point::max();
        // With 0.6 carried at 960 bytes a second, 0.4 of a byte remains, about 416.7 µs. Rounding
        // up to 417 avoids waking just before the byte is complete.
        const auto next = std::chrono::duration<double>((1.0 - carry_) / CharactersPerSecond(settings_));
        return now + std::chrono::ceil<std::chrono::microseconds>(next);
    }

    // What the old pace released stays released; the new one counts from now.
    void Configured(const LineSettings& settings, Clock::time_point now) override
    {
        settings_ = settings;
        last_ = now;
    }

    const std::string bytes_;
    LineSettings settings_;
    Clock::time_point last_;
    double carry_ = 0;           // part of the next byte already on its way
    std::size_t released_ = 0;   // bytes the line has carried so far
};

}  // namespace

double CharactersPerSecond(const LineSettings& s)
{
    const double stop = s.stopBits == StopBits::One ? 1.0 : s.stopBits == StopBits::OneAndHalf ? 1.5 : 2.0;
    // 8 data bits, no parity and one stop bit make 10 bits; 7 data bits, parity and two stop bits
    // make 11.
    const double bits = 1.0 + s.dataBits + (s.parity == Parity::None ? 0.0 : 1.0) + stop;
    return s.baud / bits;
}

bool IsReplayName(const std::string& name)
{
    // A NUL inside the name would cut the path short at c_str(), so that another file would be
    // opened.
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
