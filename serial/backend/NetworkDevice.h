#pragma once
// The network transport behind the serial seam: a Device over a TCP
// connection, speaking Telnet with the COM-PORT-OPTION (rfc2217://) or
// passing bytes as they are (tcp://). Only ever a client: it connects where
// the name says and never listens.
#include "serial/backend/SerialBackend.h"

namespace serial::backend {

// Connecting and the opening negotiation together end within this.
inline constexpr int kNetworkOpenLimitMs = 3000;

// Opens a network port name (see NetworkName.h). Fails with Absent for a
// malformed name, Busy when this program holds the same server port
// already, TimedOut when the limit passed or an rfc2217:// server answered
// none of the questions about its line within 2 s, Unsupported when an
// rfc2217:// server refuses the COM-PORT-OPTION, Cancelled when cancelled
// (Cancellation.h), or the system's error of the connection.
std::unique_ptr<Device> OpenNetworkDevice(const std::string& name, Error* error);

}  // namespace serial::backend
