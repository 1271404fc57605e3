#include "serial/ComPortNotifier.h"

#include <QMetaObject>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace serial {
namespace {

constexpr int LinePollMs = 100;   // modem lines: drivers may never wake a waiter
constexpr int OutputPollMs = 5;   // while a write drains

}  // namespace

TComPort::Notifier::Notifier(TComPort* port, int fd, unsigned generation, bool discardNull)
    : port_(port), fd_(fd), generation_(generation), discardNull_(discardNull)
{
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) < 0)
        throw EComPort(QStringLiteral("Unable to open com port"), errno);
    lines_ = ReadModemLines(fd_);
    thread_ = std::thread([this] { Run(); });
}

TComPort::Notifier::~Notifier()
{
    stop_.store(true);
    const char byte = 0;
    [[maybe_unused]] auto n = ::write(wake_[1], &byte, 1);
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

int TComPort::Notifier::Waiting() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(buffer_.size());
}

QByteArray TComPort::Notifier::Take(int max)
{
    std::lock_guard lock(mutex_);
    QByteArray taken = buffer_.left(max);
    buffer_.remove(0, taken.size());
    return taken;
}

void TComPort::Notifier::WaitForData(int ms)
{
    std::unique_lock lock(mutex_);
    dataArrived_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !buffer_.isEmpty() || gone_; });
}

bool TComPort::Notifier::Gone() const
{
    std::lock_guard lock(mutex_);
    return gone_;
}

void TComPort::Notifier::WatchOutput() { watchOutput_.store(true); }

void TComPort::Notifier::Post(std::function<void()> call)
{
    QMetaObject::invokeMethod(port_, std::move(call), Qt::QueuedConnection);
}

void TComPort::Notifier::Run()
{
    auto nextLinePoll = std::chrono::steady_clock::now();
    while (!stop_.load()) {
        bool room;
        bool gone;
        {
            std::lock_guard lock(mutex_);
            room = buffer_.size() < BufferLimit;
            gone = gone_;
        }
        // A full buffer waits for the GUI to read; a gone device is not polled
        // (it would report a hang-up forever).
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {gone || !room ? -1 : fd_, POLLIN, 0}};
        const int timeout = watchOutput_.load() ? OutputPollMs : LinePollMs;
        const int r = ::poll(fds, 2, timeout);
        if (stop_.load())
            break;
        if (r > 0 && (fds[0].revents & POLLIN)) {
            char drain[16];
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        if (r > 0 && fds[1].revents)
            ReadAvailable(fds[1].revents);
        if (gone)
            continue;
        CheckOutput();
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextLinePoll) {
            PollLines();
            nextLinePoll = now + std::chrono::milliseconds(LinePollMs);
        }
    }
}

void TComPort::Notifier::ReadAvailable(short events)
{
    QByteArray fresh;
    bool vanished = false;
    int error = 0;
    char chunk[65536];
    for (;;) {
        qsizetype room;
        {
            std::lock_guard lock(mutex_);
            room = BufferLimit - buffer_.size() - fresh.size();
        }
        if (room <= 0)
            break;
        const ssize_t n = ::read(fd_, chunk, static_cast<size_t>(std::min<qsizetype>(room, sizeof chunk)));
        if (n > 0) {
            fresh.append(chunk, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            vanished = true;
            error = errno;
        } else if (n == 0 && (events & (POLLHUP | POLLERR))) {
            vanished = true;
            error = EIO;
        }
        break;
    }
    if (discardNull_)
        fresh.replace('\0', QByteArray());
    {
        std::lock_guard lock(mutex_);
        buffer_.append(fresh);
        gone_ = gone_ || vanished;
    }
    if (!fresh.isEmpty() || vanished)
        dataArrived_.notify_all();
    TComPort* port = port_;
    const unsigned generation = generation_;
    if (!fresh.isEmpty() && !rxPosted_.exchange(true))
        Post([port, generation] { port->HandleRxArrival(generation); });
    if (vanished)
        Post([port, generation, error] { port->HandleDeviceGone(generation, error); });
}

void TComPort::Notifier::PollLines()
{
    const ModemLines now = ReadModemLines(fd_);
    if (now == lines_)
        return;
    lines_ = now;
    TComPort* port = port_;
    const unsigned generation = generation_;
    Post([port, generation, now] { port->HandleLinesChanged(generation, now); });
}

void TComPort::Notifier::CheckOutput()
{
    if (!watchOutput_.load())
        return;
    const int waiting = OutputQueueCount(fd_);
    if (waiting > 0)
        return;
    watchOutput_.store(false);
    TComPort* port = port_;
    const unsigned generation = generation_;
    Post([port, generation] { port->HandleTxEmpty(generation); });
}

}  // namespace serial
