/*
 * Turns each call of a test into one request line, sends it over a single shared connection and
 * unpacks the reply. Ask is the common path: it waits for the answer, strips the OK and turns
 * everything else into an exception, so a broken far end fails the test at the call. Byte payloads
 * cross as hex in both directions.
 */
#include "tests/contract/FarEnd.h"

#include "tests/contract/Hex.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace contract {

FarEnd& FarEnd::Get()
{
    // Made once, on first use, and never deleted, so the connection lasts as long as the process.
    // A port of 0 from StartLocalFarEnd yields an unconnected socket, which the check below
    // reports.
    static FarEnd* const farEnd = [] {
        const char* port = std::getenv("ZORVALT_FAR_END");
        const auto number = port ? static_cast<std::uint16_t>(std::atoi(port)) : StartLocalFarEnd();
        return new FarEnd(number);
    }();
    if (!farEnd->socket_.Connected())
        throw std::runtime_error("no far end: set ZORVALT_FAR_END to its loopback port");
    return *farEnd;
}

std::string FarEnd::Ask(const std::string& request, int limitMs)
{
    const auto reply = socket_.Ask(request, limitMs);
    if (!reply || reply->rfind("OK", 0) != 0)
        throw std::runtime_error("far end: " + request.substr(0, 40) + " -> " + reply.value_or("no reply"));
    // Skips "OK " (three characters): "OK 9600 0 0 0 0" gives "9600 0 0 0 0", while a bare "OK"
    // gives an empty string.
    return reply->size() > 3 ? reply->substr(3) : std::string();
}

std::string FarEnd::Fresh(int slot) { return Ask("FRESH " + std::to_string(slot)); }

std::string FarEnd::NameOf(int slot) { return Ask("NAME " + std::to_string(slot)); }

void FarEnd::Send(int slot, const std::string& bytes) { Ask("SEND " + std::to_string(slot) + " " + ToHex(bytes)); }

std::string FarEnd::Receive(int slot, std::size_t count, int limitMs)
{
    const std::string request =
        "RECV " + std::to_string(slot) + " " + std::to_string(count) + " " + std::to_string(limitMs);
    // The server itself may wait limitMs before it answers, so the reply gets 5 s on top: a limit
    // of 500 waits up to 5500 ms.
    return FromHex(Ask(request, limitMs + 5000));
}

FarLine FarEnd::Line(int slot)
{
    std::istringstream in(Ask("LINE " + std::to_string(slot)));
    FarLine line;
    in >> line.rate >> line.twoStopBits >> line.rtsCts >> line.xonXoffOut >> line.xonXoffIn;
    return line;
}

void FarEnd::Vanish(int slot) { Ask("VANISH " + std::to_string(slot)); }

}  // namespace contract
