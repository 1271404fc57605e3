#pragma once
// replay://PATH: a device that plays a file of received bytes (a log saved
// as *.bin, say) as if a device sent them, at the pace of the line set on
// the port: baud / bits per character bytes a second. It starts when the
// port first sets its line (right after the open), and a new setting
// changes the pace from then on. What is written is taken and dropped.
// After the last byte it stays open and silent. The file is read whole
// when the port opens.
#include "serial/backend/SerialBackend.h"

#include <string>
#include <string_view>

namespace serial::backend {

inline constexpr std::string_view kReplayScheme = "replay://";

// A replay:// name with a PATH after the scheme.
bool IsReplayName(const std::string& name);
// A replay:// name whose file is a plain file this program can read.
bool ReplayFileReadable(const std::string& name);
// Fails absent for a malformed name or a path that is no plain file (a
// directory, a FIFO: nothing that could block), and with the system's error
// of the open for a file it cannot read.
std::unique_ptr<Device> OpenReplayDevice(const std::string& name, Error* error);

// Bytes a second on a line so set: one start bit, the data bits, a parity
// bit if any and the stop bits per character.
double CharactersPerSecond(const LineSettings& settings);

}  // namespace serial::backend
