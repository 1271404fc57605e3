#pragma once
// A TCP socket of the tests' own on 127.0.0.1, plain sockets on each
// platform (LoopbackSocket_<platform>.cpp): a connection, or a listener
// that hands out the connections it accepts.
#include <cstdint>
#include <optional>
#include <string>

namespace contract {

class LoopbackSocket {
public:
    // A connection to 127.0.0.1:port, made within limitMs; Valid() tells
    // whether it was.
    static LoopbackSocket Connect(std::uint16_t port, int limitMs = 5000);
    // Listening at a free port (Port()); backlog 0 holds one connection
    // unaccepted and, on Linux, drops the SYNs of any further one.
    static LoopbackSocket Listen(int backlog = 4);

    LoopbackSocket(LoopbackSocket&& other) noexcept;
    LoopbackSocket& operator=(LoopbackSocket&& other) noexcept;
    ~LoopbackSocket();

    bool Valid() const { return socket_ != -1; }
    std::uint16_t Port() const { return port_; }
    // The next connection within limitMs; an invalid socket when none came.
    LoopbackSocket Accept(int limitMs);
    bool SendAll(const std::string& bytes);
    // What came within limitMs (empty when nothing did); nothing once the
    // connection ended or failed.
    std::optional<std::string> ReceiveSome(int limitMs);
    void Close();

private:
    LoopbackSocket() = default;

    std::intptr_t socket_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace contract
