/*
 * Compares the terminal settings read back from a device with those asked for, looking only at
 * speed, stop bits, flow control and, on real ports, framing.
 */
#include "serial/backend/TermiosReadBack.h"

#include "serial/backend/RateTolerance.h"

namespace serial::backend {
namespace {

constexpr tcflag_t kFraming = CSIZE | PARENB | PARODD | CMSPAR;
constexpr tcflag_t kOtherControl = CSTOPB | CRTSCTS;
constexpr tcflag_t kSoftwareFlow = IXON | IXOFF;
// Unix98 pty slaves (136 to 143) and the old BSD ones.
constexpr unsigned kPtySlaveFirst = 136;
constexpr unsigned kPtySlaveLast = 143;
constexpr unsigned kBsdPtySlave = 3;

}  // namespace

bool LineAsAsked(const struct termios2& asked, const struct termios2& got, bool pseudoTerminal)
{
    // A pseudo-terminal's driver forces 8 data bits without parity whatever is asked, so comparing
    // framing there would reject a 7E1 request.
    const tcflag_t control = pseudoTerminal ? kOtherControl : kOtherControl | kFraming;
    return RateAccepted(asked.c_ospeed, got.c_ospeed) && (asked.c_cflag & control) == (got.c_cflag & control) &&
           (asked.c_iflag & kSoftwareFlow) == (got.c_iflag & kSoftwareFlow);
}

bool IsPseudoTerminalNumber(unsigned major)
{
    return major == kBsdPtySlave || (major >= kPtySlaveFirst && major <= kPtySlaveLast);
}

}  // namespace serial::backend
