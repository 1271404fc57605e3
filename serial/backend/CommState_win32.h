#pragma once
// The line's settings as a Windows device control block (DCB), and whether
// the block a driver reads back is the line that was asked for.
#include "serial/backend/SerialBackend.h"

#include <windows.h>

namespace serial::backend {

// Fully raw: binary, no character replaced or dropped, no abort on errors.
// DTR and RTS keep the levels given (RTS is the handshake's with rtsCtsFlow).
void ApplyLine(DCB& dcb, const LineSettings& settings, bool dtrOn, bool rtsOn);

// The rate may be rounded within RateAccepted; data bits, parity, stop bits
// and flow control must be exactly as asked (RTS/CTS by its CTS half).
bool LineAsAsked(const DCB& asked, const DCB& got);

}  // namespace serial::backend
