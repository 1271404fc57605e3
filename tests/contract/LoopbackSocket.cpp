/*
 * Moves hand the socket over and leave -1 behind, so exactly one object closes it.
 */
#include "tests/contract/LoopbackSocket.h"

#include <utility>

namespace contract {

LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)), port_(other.port_)
{
}

LoopbackSocket& LoopbackSocket::operator=(LoopbackSocket&& other) noexcept
{
    // Without this check, assigning an object to itself would close its own socket.
    if (this != &other) {
        Close();
        socket_ = std::exchange(other.socket_, -1);
        port_ = other.port_;
    }
    return *this;
}

LoopbackSocket::~LoopbackSocket() { Close(); }

}  // namespace contract
