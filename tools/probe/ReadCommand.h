#pragma once
// zorvalt-probe read PORT: decoded readings as they arrive.
#include "tools/probe/CommandLine.h"
#include "tools/probe/ExitCode.h"

namespace probecli {

class Output;

// Opens the port as the terminal does, with the given rate and format, and
// writes each reading the decoders make of what arrives, until the count is
// reached, the seconds have passed, or Ctrl-C; the line then gets its
// settings back. Found when a reading came, NothingFound when none did,
// PortError when the port did not open or failed (its error on standard
// error in the words of the window's error box).
ExitCode ReadReadings(const ReadOptions& options, Output& out);

}  // namespace probecli
