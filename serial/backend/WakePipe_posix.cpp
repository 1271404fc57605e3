/*
 * Polls a pipe of its own beside the caller's descriptor, so that the byte Wake writes from
 * another thread ends the wait.
 */
#include "serial/backend/WakePipe.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace serial::backend {

WakePipe::WakePipe()
{
    // O_NONBLOCK lets the drain in Wait stop at an empty pipe and keeps Wake from blocking on a
    // full one.
    if (::pipe2(ends_, O_CLOEXEC | O_NONBLOCK) < 0) {
        failure_ = errno;
        ends_[0] = ends_[1] = -1;
    }
}

WakePipe::~WakePipe()
{
    if (failure_ == 0) {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
}

WakePipe::Ready WakePipe::Wait(int fd, int limitMs)
{
    // poll skips negative descriptors.
    pollfd fds[2] = {{ends_[0], POLLIN, 0}, {fd, POLLIN, 0}};
    int r;
    do
        r = ::poll(fds, 2, std::max(limitMs, 0));
    while (r < 0 && errno == EINTR);
    if (r <= 0)
        return Ready::TimedOut;
    if (fds[1].revents)
        return Ready::Readable;  // the caller's read tells data from a hang-up
    char drain[16];
    // Several Wakes before a Wait count as one.
    while (::read(ends_[0], drain, sizeof drain) > 0) {
    }
    return Ready::Woken;
}

void WakePipe::Wake()
{
    const char byte = 0;
    [[maybe_unused]] const auto n = ::write(ends_[1], &byte, 1);
}

}  // namespace serial::backend
