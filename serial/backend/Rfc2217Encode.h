#pragma once
// What the client sends: data with every IAC doubled, and the
// COM-PORT-OPTION requests, each a complete IAC SB ... IAC SE.
#include "serial/backend/Rfc2217Protocol.h"

#include <cstdint>
#include <span>

namespace serial::rfc2217 {

// Appends `data` to `out` as Telnet data: 0xFF goes out as FF FF.
void AppendEscaped(Bytes& out, std::span<const std::uint8_t> data);

// Any rate the server's device can take, custom ones included.
Bytes SetBaudRate(std::uint32_t baud);
// 5 to 8 data bits.
Bytes SetDataSize(std::uint8_t bits);
Bytes SetParity(Parity parity);
Bytes SetStopSize(StopSize stopSize);
Bytes SetControl(Control control);
Bytes SetLineStateMask(std::uint8_t mask);
Bytes SetModemStateMask(std::uint8_t mask);
Bytes PurgeData(Purge purge);
// Asks for the current value of SET-BAUDRATE, -DATASIZE, -PARITY, -STOPSIZE
// or SET-CONTROL's flow control (the request with value 0).
Bytes RequestCurrent(Command command);

}  // namespace serial::rfc2217
