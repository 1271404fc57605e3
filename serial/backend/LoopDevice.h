#pragma once
// loop://NAME: an in-process device that gives back what is written to it,
// like a loopback plug, with modem lines a test sets. A test reaches the far
// end of a name through LoopLine::Of and may make the device go away and
// come back. One open at a time per name, as with a real port.
#include "serial/backend/SerialBackend.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace serial::backend {

inline constexpr std::string_view kLoopScheme = "loop://";

// A loop:// name with a NAME after the scheme.
bool IsLoopName(const std::string& name);
// A loop:// name whose line is not away. Opens nothing.
bool LoopLinePresent(const std::string& name);
// Fails absent for a malformed name or a line that is away, busy while
// another open holds the name.
std::unique_ptr<Device> OpenLoopDevice(const std::string& name, Error* error);

// The far end of loop://NAME. It lives while a device or a test holds it,
// so a test that holds it sees everything its opens did.
class LoopLine {
public:
    // The line of loop://`name` (the part after the scheme).
    static std::shared_ptr<LoopLine> Of(const std::string& name);

    // As if the far end sent these: the device reads them.
    void Send(std::string_view bytes);
    void SetModemLines(const ModemLines& lines);
    // What comes back for each write, from the bytes written and the line's
    // settings (nothing before the first Configure); an echo by default. It
    // runs inside the write and must not call back into the line.
    using Answer = std::function<std::string(std::string_view written, const std::optional<LineSettings>& line)>;
    void SetAnswer(Answer answer);
    // The answer of a device that says nothing: what is written is only kept.
    static std::string Silent(std::string_view, const std::optional<LineSettings>&) { return {}; }
    // Away, an open device goes Gone (its waits end at once) and new opens
    // are refused as absent, until the line is back; the device that went
    // stays gone.
    void GoAway();
    void ComeBack();

    // The settings of the last Configure, nothing before the first.
    std::optional<LineSettings> Settings() const;
    bool Dtr() const;
    bool Rts() const;
    // Every byte written through any open, in order.
    std::string Written() const;
    bool IsOpen() const;

    LoopLine() = default;  // through Of only, for the shared pointer
    LoopLine(const LoopLine&) = delete;
    LoopLine& operator=(const LoopLine&) = delete;

private:
    friend class LoopDevice;
    friend bool LoopLinePresent(const std::string& name);
    friend std::unique_ptr<Device> OpenLoopDevice(const std::string& name, Error* error);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string input_;    // not yet read by the device
    std::string written_;  // everything written
    std::optional<LineSettings> settings_;
    ModemLines modem_;
    bool dtr_ = false;
    bool rts_ = false;
    bool open_ = false;
    bool away_ = false;
    std::uint64_t departures_ = 0;  // times it went away
    bool woken_ = false;
    Answer answer_;  // empty: the echo
};

}  // namespace serial::backend
