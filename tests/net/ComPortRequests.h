#pragma once
// The server's side of RFC 2217 for the network tests' own servers: the
// client's COM-PORT-OPTION requests read from its stream, and the pieces a
// server sends back.
#include "serial/backend/Rfc2217Protocol.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace nettest {

using serial::rfc2217::Bytes;

// Reads the client's stream cut anywhere and hands each COM-PORT-OPTION
// request on as its command and value; data goes to `data` when given
// (FF FF as one FF), other commands are passed over.
class ComPortRequestReader {
public:
    using OnRequest = std::function<void(std::uint8_t command, const Bytes& value)>;
    void Feed(const std::uint8_t* bytes, std::size_t size, const OnRequest& onRequest, Bytes* data = nullptr);

private:
    enum class Phase { Data, Iac, Verb, Sub, SubIac } phase_ = Phase::Data;
    Bytes sub_;
};

// Writes all of `bytes` on the non-blocking socket within about a second.
void SendAll(int fd, const Bytes& bytes);
// DO and WILL BINARY and SUPPRESS-GO-AHEAD, DO COM-PORT-OPTION: a server
// that takes what the client asks for.
Bytes AgreeingOptions();
// A request whose value is all zeros asks for the line's current value.
bool IsQuestion(const Bytes& value);
// The answer to a question: the line is at 9600 8N1 without flow control.
Bytes LineNow(std::uint8_t command, const Bytes& question);
// The server's reply to `command`: its code plus 100 and `value`, escaped.
Bytes ComPortReply(std::uint8_t command, const Bytes& value);

}  // namespace nettest
