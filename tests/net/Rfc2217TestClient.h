#pragma once
// A client of a Telnet RFC 2217 port for the network tests: a socket and
// the codec, answering the server's negotiation as it reads.
#include "serial/backend/Rfc2217Codec.h"
#include "tests/net/SocketClient.h"

#include <functional>

namespace nettest {

class Rfc2217TestClient {
public:
    // Connects and negotiates; Ready() once the server agreed to the
    // COM-PORT-OPTION within 2 s.
    explicit Rfc2217TestClient(std::uint16_t port);

    bool Ready() const;
    // Sends data, escaped.
    bool SendData(const Bytes& data);
    // Sends a request built by Rfc2217Encode.h as it is.
    bool SendRequest(const Bytes& request) { return socket_.Send(request); }
    // Reads and answers until `done` holds or `timeoutMs` passed.
    bool ReadUntil(const std::function<bool()>& done, int timeoutMs);

    const serial::rfc2217::Rfc2217Codec& Codec() const { return codec_; }
    // The data bytes received so far.
    const Bytes& Data() const { return data_; }
    bool Closed() const { return socket_.Closed(); }

private:
    SocketClient socket_;
    serial::rfc2217::Rfc2217Codec codec_;
    Bytes data_;
};

}  // namespace nettest
