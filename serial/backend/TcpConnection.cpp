// What every platform's socket shares: connecting, the descriptor, the
// lasting end of the connection and the wait on the socket or a Wake.
#include "serial/backend/TcpConnection.h"

#include "serial/backend/SocketConnect.h"

namespace serial::backend {

std::unique_ptr<TcpConnection> TcpConnection::Connect(const std::string& host, std::uint16_t port, int limitMs,
                                                      Error* error)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    if ((*error = SystemError(StartSockets())))
        return nullptr;
    std::vector<SocketAddress> addresses;
    if ((*error = LookUpAddresses(host, port, deadline, &addresses)))
        return nullptr;
    int failure = 0;
    const int fd = ConnectToFirst(Interleaved(addresses), deadline, &failure);
    if (fd < 0) {
        *error = SystemError(failure);
        return nullptr;
    }
    std::unique_ptr<TcpConnection> connection(new TcpConnection(fd));
    if ((*error = SystemError(connection->wake_.Failure())))
        return nullptr;
    return connection;
}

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
