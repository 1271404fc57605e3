#pragma once
// scale://NAME: an in-process device whose far end sends on a line of its
// own settings, a simulated streaming scale say. Unlike a pty, it knows the
// data bits, parity and stop bits the port set, so what the port reads is
// what its receiver would make of the far end's characters: right settings,
// the bytes sent; wrong ones, garbage with framing and parity errors. The
// far end is attached under NAME by whoever plays it (the device
// simulator's library); a name with nothing attached is absent. One open at
// a time per name, as with a real port.
#include "serial/backend/SerialBackend.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace serial::backend {

inline constexpr std::string_view kScaleScheme = "scale://";

// A character as the port's receiver took it in.
struct ReceivedCharacter {
    unsigned char value = 0;
    bool framingError = false;
    bool parityError = false;
};

// The far end. Its calls may come from the port's reader and its
// configuring thread at once.
class ScaleFarEnd {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~ScaleFarEnd() = default;
    // The port has set its line to `settings` at `now`.
    virtual void Listen(const LineSettings& settings, Clock::time_point now) = 0;
    // The characters the port's receiver has completed by `now`.
    virtual std::vector<ReceivedCharacter> TakeDue(Clock::time_point now) = 0;
    // When TakeDue may next have something; the device sleeps no longer.
    virtual Clock::time_point NextDue(Clock::time_point now) = 0;
    // What the port wrote.
    virtual void Hear(std::string_view written) = 0;
};

// Puts `farEnd` behind scale://`name` (the part after the scheme) for as
// long as something else holds it; a new attach under the name replaces it.
void AttachScale(const std::string& name, std::weak_ptr<ScaleFarEnd> farEnd);

// A scale:// name with a NAME after the scheme.
bool IsScaleName(const std::string& name);
// A scale:// name with a far end attached. Opens nothing.
bool ScalePresent(const std::string& name);
// Fails absent for a malformed name or one with nothing attached, busy
// while another open holds it.
std::unique_ptr<Device> OpenScaleDevice(const std::string& name, Error* error);

}  // namespace serial::backend
