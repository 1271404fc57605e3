#pragma once
// Whether the line a driver reads back after a set is the line that was
// asked for. Linux's own <asm/termbits.h> (termios2), as the backend uses.
#include <asm/termbits.h>

namespace serial::backend {

// The rate may be rounded within RateAccepted; data bits, parity, stop
// bits and flow control must be exactly as asked. A pseudo-terminal has no
// line: the kernel keeps it at 8 data bits without parity whatever is set,
// so those are not compared there.
bool LineAsAsked(const struct termios2& asked, const struct termios2& got, bool pseudoTerminal);

// Whether a device number is a pseudo-terminal's slave end.
bool IsPseudoTerminalNumber(unsigned major);

}  // namespace serial::backend
