// A platform without sockets yet: no connection is ever made, so a network
// port name fails to open as unsupported and nothing else is reached.
#include "serial/backend/TcpConnection.h"

namespace serial::backend {

std::unique_ptr<TcpConnection> TcpConnection::Connect(const std::string&, std::uint16_t, int, Error* error)
{
    *error = ErrorOf(ErrorKind::Unsupported);
    return nullptr;
}

TcpConnection::~TcpConnection() = default;

Error TcpConnection::Receive(std::uint8_t*, std::size_t, std::size_t* count)
{
    *count = 0;
    return ErrorOf(ErrorKind::Closed);
}

Error TcpConnection::SendUntil(const std::uint8_t*, std::size_t, Clock::time_point, std::size_t* sent)
{
    *sent = 0;
    return ErrorOf(ErrorKind::Closed);
}

TcpConnection::Ready TcpConnection::Wait(int, bool) { return Ready::TimedOut; }

void TcpConnection::Wake() {}

bool TcpConnection::WaitInput(int) const { return false; }

Error TcpConnection::Unsent(int* count) const
{
    *count = 0;
    return ErrorOf(ErrorKind::Closed);
}

Error TcpConnection::Unread(int* count) const
{
    *count = 0;
    return ErrorOf(ErrorKind::Closed);
}

std::string TcpConnection::PeerKey() const { return {}; }

void TcpConnection::Close() {}

}  // namespace serial::backend
