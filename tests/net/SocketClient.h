#pragma once
// A plain TCP client on 127.0.0.1 for the network tests, every call bounded.
#include "serial/backend/Rfc2217Protocol.h"

#include <cstdint>

namespace nettest {

using serial::rfc2217::Bytes;

class SocketClient {
public:
    // Connects within 2 s; Connected() says whether it did.
    explicit SocketClient(std::uint16_t port);
    ~SocketClient();
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    bool Connected() const { return fd_ >= 0; }
    // Writes all of `bytes` within 2 s.
    bool Send(const Bytes& bytes);
    // Waits at most `timeoutMs` for bytes and returns what came (nothing
    // on time-out or once the server closed).
    Bytes Receive(int timeoutMs);
    // Set once the server closed the connection or reset it.
    bool Closed() const { return closed_; }

private:
    int fd_ = -1;
    bool closed_ = false;
};

}  // namespace nettest
