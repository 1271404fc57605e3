/*
 * Builds the bytes the client sends and keeps no state. The request functions hand their command
 * and value to one framing helper, which puts the value through the same escaping as line data, so
 * a value byte of 255 is not read as the start of a Telnet command.
 */
#include "serial/backend/Rfc2217Encode.h"

#include <initializer_list>

namespace serial::rfc2217 {

namespace {

Bytes Subnegotiation(Command command, std::initializer_list<std::uint8_t> value)
{
    Bytes out{telnet::kIac, telnet::kSb, telnet::kOptionComPort, static_cast<std::uint8_t>(command)};
    AppendEscaped(out, std::span<const std::uint8_t>(value.begin(), value.size()));
    out.push_back(telnet::kIac);
    out.push_back(telnet::kSe);
    return out;
}

}  // namespace

void AppendEscaped(Bytes& out, std::span<const std::uint8_t> data)
{
    // Room for data without a 255; each doubled byte may still reallocate, so `data` must not
    // point into `out`.
    out.reserve(out.size() + data.size());
    for (const std::uint8_t b : data) {
        out.push_back(b);
        if (b == telnet::kIac)
            out.push_back(telnet::kIac);
    }
}

Bytes SetBaudRate(std::uint32_t baud)
{
    // Most significant byte first: 115200 goes out as 00 01 C2 00, and 65280 as 00 00 FF FF 00
    // once escaped.
    return Subnegotiation(Command::SetBaudRate,
                          {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
                           static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)});
}

Bytes SetDataSize(std::uint8_t bits) { return Subnegotiation(Command::SetDataSize, {bits}); }

Bytes SetParity(Parity parity)
{
    return Subnegotiation(Command::SetParity, {static_cast<std::uint8_t>(parity)});
}

Bytes SetStopSize(StopSize stopSize)
{
    return Subnegotiation(Command::SetStopSize, {static_cast<std::uint8_t>(stopSize)});
}

Bytes SetControl(Control control)
{
    return Subnegotiation(Command::SetControl, {static_cast<std::uint8_t>(control)});
}

Bytes SetLineStateMask(std::uint8_t mask) { return Subnegotiation(Command::SetLineStateMask, {mask}); }

Bytes SetModemStateMask(std::uint8_t mask) { return Subnegotiation(Command::SetModemStateMask, {mask}); }

Bytes PurgeData(Purge purge)
{
    return Subnegotiation(Command::PurgeData, {static_cast<std::uint8_t>(purge)});
}

Bytes RequestCurrent(Command command)
{
    // The zero has to fill the value's full width: four bytes for the rate, one otherwise.
    return command == Command::SetBaudRate ? SetBaudRate(0) : Subnegotiation(command, {0});
}

}  // namespace serial::rfc2217
