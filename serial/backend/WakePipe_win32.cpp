// Windows has no pipe to poll beside a socket: the wait is on two events,
// one that Wake sets and one Winsock sets when input or the end of the
// connection arrives (WSAEventSelect). Readiness itself is always asked of
// the socket (select), the events only end the wait, so an event left set
// from before never passes for input.
#include "serial/backend/WakePipe.h"

#include "serial/backend/Deadline.h"
#include "serial/backend/Socket_win32.h"

#include <algorithm>
#include <chrono>
#include <winsock2.h>

namespace serial::backend {

namespace {

HANDLE EventOf(int end) { return LongToHandle(end); }

// Input waiting, the connection ended, or a socket that is no more: each is
// for the caller's read to tell apart.
bool ReadableNow(SOCKET s)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval now{0, 0};
    return select(0, &readable, nullptr, nullptr, &now) != 0;
}

}  // namespace

WakePipe::WakePipe()
{
    HANDLE wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE input = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!wake || !input) {
        failure_ = static_cast<int>(GetLastError());
        if (wake)
            CloseHandle(wake);
        if (input)
            CloseHandle(input);
        return;
    }
    ends_[0] = HandleToLong(wake);
    ends_[1] = HandleToLong(input);
}

WakePipe::~WakePipe()
{
    if (failure_ == 0) {
        CloseHandle(EventOf(ends_[0]));
        CloseHandle(EventOf(ends_[1]));
    }
}

WakePipe::Ready WakePipe::Wait(int fd, int limitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(limitMs, 0));
    const HANDLE events[2] = {EventOf(ends_[0]), EventOf(ends_[1])};
    const SOCKET s = SocketOf(fd);
    if (fd >= 0) {
        ResetEvent(events[1]);
        WSAEventSelect(s, events[1], FD_READ | FD_CLOSE);
    }
    for (;;) {
        if (fd >= 0 && ReadableNow(s))
            return Ready::Readable;
        if (WaitForSingleObject(events[0], 0) == WAIT_OBJECT_0) {
            ResetEvent(events[0]);
            return Ready::Woken;
        }
        const int left = RemainingMs(deadline);
        if (left == 0)
            return Ready::TimedOut;
        const DWORD r = WaitForMultipleObjects(fd >= 0 ? 2 : 1, events, FALSE, static_cast<DWORD>(left));
        if (r == WAIT_OBJECT_0 + 1) {
            WSANETWORKEVENTS seen;
            WSAEnumNetworkEvents(s, events[1], &seen);  // resets the event for the next arrival
        } else if (r == WAIT_FAILED) {
            return Ready::TimedOut;
        }
    }
}

void WakePipe::Wake()
{
    if (failure_ == 0)
        SetEvent(EventOf(ends_[0]));
}

}  // namespace serial::backend
