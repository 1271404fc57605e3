#pragma once
// A loopback TCP connection that sends a request line and reads the reply
// line, each within a limit: how the contract tests reach their far end.
#include "tests/contract/LoopbackSocket.h"

#include <cstdint>
#include <optional>
#include <string>

namespace contract {

class LineSocket {
public:
    // Connects to 127.0.0.1:port; Connected() tells whether it did.
    explicit LineSocket(std::uint16_t port) : socket_(LoopbackSocket::Connect(port)) {}
    bool Connected() const { return socket_.Valid(); }

    // Nothing when the line could not be sent or no reply came within limitMs.
    std::optional<std::string> Ask(const std::string& line, int limitMs);

private:
    LoopbackSocket socket_;
    std::string pending_;
};

}  // namespace contract
