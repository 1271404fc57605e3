#pragma once
// Reads the slave's line settings through the pty master. Kept apart because
// the termios2 header cannot live beside <termios.h>.
#include "tools/devsim/Device.h"

#include <optional>

namespace devsim {

// The line as the program has set it on the slave; nothing when the ioctl
// fails. Custom rates (BOTHER) come out as their number.
std::optional<Line> ReadLine(int masterFd);

}  // namespace devsim
