#pragma once
// One TCP connection of a network port, on plain sockets: connecting within
// a limit (the name lookup included), non-blocking reads, writes within a
// deadline, and a wait for input that another thread can end.
#include "serial/backend/SerialBackend.h"
#include "serial/backend/WakePipe.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace serial::backend {

class TcpConnection {
public:
    using Clock = std::chrono::steady_clock;
    using Ready = WakePipe::Ready;

    // Connects to host:port within limitMs, to the first of the host's
    // addresses that answers (tried staggered, not each after the one
    // before has timed out). Returns nothing with *error: TimedOut when the
    // limit passed or the name server did not answer, Unreachable when the
    // host is not found, else what connect said.
    static std::unique_ptr<TcpConnection> Connect(const std::string& host, std::uint16_t port, int limitMs,
                                                  Error* error);
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Takes what is waiting, up to `capacity`, without waiting. A connection
    // the server closed, reset or stopped answering is a device gone: Gone,
    // here and from then on, and Gone() turns true.
    Error Receive(std::uint8_t* buffer, std::size_t capacity, std::size_t* count);
    bool Gone() const { return gone_; }
    // Sends all of `size` bytes unless `deadline` passes first (TimedOut);
    // *sent counts what the socket took.
    Error SendUntil(const std::uint8_t* data, std::size_t size, Clock::time_point deadline, std::size_t* sent);
    // Waits up to limitMs for input (or the end of the connection) when
    // `wantInput`, and for Wake in any case.
    Ready Wait(int limitMs, bool wantInput);
    void Wake();
    // Waits up to limitMs for input alone, leaving a pending Wake to the
    // thread that waits with Wait.
    bool WaitInput(int limitMs) const;
    // Bytes the server has not yet acknowledged / bytes received not yet read.
    Error Unsent(int* count) const;
    Error Unread(int* count) const;
    // The server's numeric address and port as connected ("127.0.0.1:4001",
    // "[::1]:4001", an IPv4-mapped address as IPv4): the same for every
    // spelling of one server port. Empty once closed.
    std::string PeerKey() const;
    // Ends the connection at once; Receive and SendUntil answer Closed after.
    void Close();

private:
    explicit TcpConnection(int fd);
    Error MarkGone(Error error);

    int fd_;
    WakePipe wake_;
    std::atomic<bool> gone_{false};
    Error goneError_;
};

}  // namespace serial::backend
