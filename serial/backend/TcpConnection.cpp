// What every platform's socket shares: the descriptor, the lasting end of
// the connection and the wait on the socket or a Wake.
#include "serial/backend/TcpConnection.h"

namespace serial::backend {

TcpConnection::TcpConnection(int fd) : fd_(fd) {}

TcpConnection::~TcpConnection() { Close(); }

Error TcpConnection::MarkGone(Error error)
{
    goneError_ = error;
    gone_ = true;
    return error;
}

TcpConnection::Ready TcpConnection::Wait(int limitMs, bool wantInput)
{
    // Readable: Receive tells data from the end of the connection.
    return wake_.Wait(wantInput ? fd_ : -1, limitMs);
}

void TcpConnection::Wake() { wake_.Wake(); }

}  // namespace serial::backend
