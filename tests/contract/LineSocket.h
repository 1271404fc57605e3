#pragma once
// A loopback TCP connection that sends a request line and reads the reply
// line, each within a limit: how the contract tests reach their far end.
#include <cstdint>
#include <optional>
#include <string>

namespace contract {

class LineSocket {
public:
    // Connects to 127.0.0.1:port; Connected() tells whether it did.
    explicit LineSocket(std::uint16_t port);
    ~LineSocket();
    LineSocket(const LineSocket&) = delete;
    LineSocket& operator=(const LineSocket&) = delete;
    bool Connected() const;

    // Nothing when the line could not be sent or no reply came within limitMs.
    std::optional<std::string> Ask(const std::string& line, int limitMs);

private:
    // The platform's halves: all of `text` sent; some bytes within limitMs.
    bool SendAll(const std::string& text);
    std::optional<std::string> ReceiveSome(int limitMs);

    std::intptr_t socket_;
    std::string pending_;
};

}  // namespace contract
