#include "serial/SerialLink.h"

#include <QDeadlineTimer>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace serial {
namespace {

// Waits up to limitMs for the descriptor to become readable. Returns the
// poll revents (0 on time-out).
short PollIn(int fd, int limitMs)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, limitMs < 0 ? 0 : limitMs);
    } while (r < 0 && errno == EINTR);
    return r > 0 ? p.revents : 0;
}

}  // namespace

SerialLink::SerialLink() = default;

SerialLink::~SerialLink()
{
    if (fd_ >= 0)
        CloseDevice(fd_, true);
}

QString SerialLink::TextForCode(int code)
{
    switch (code) {
    case OK: return QStringLiteral("OK");
    case NotConnected: return QStringLiteral("Instance not yet connected");
    case Timeout: return QStringLiteral("Timeout during operation");
    case FramingError: return QStringLiteral("Receive framing error");
    case OverrunError: return QStringLiteral("Receive Overrun Error");
    case ParityError: return QStringLiteral("Receive Parity Error");
    case TxQueueFull: return QStringLiteral("Tranceive Queue is full");
    default: return QString::fromLocal8Bit(std::strerror(code));
    }
}

void SerialLink::SetResult(int code)
{
    lastErrorCode_ = code;
    lastErrorText_ = TextForCode(code);
}

bool SerialLink::Ready()
{
    if (fd_ >= 0)
        return true;
    SetResult(NotConnected);
    return false;
}

bool SerialLink::CheckLineErrors()
{
    const auto now = ReadLineErrorCounters(fd_);
    if (!now || !counters_) {
        counters_ = now;
        return true;
    }
    int code = OK;
    if (now->frame != counters_->frame)
        code = FramingError;
    if (now->overrun != counters_->overrun || now->bufferOverrun != counters_->bufferOverrun)
        code = OverrunError;
    if (now->parity != counters_->parity)
        code = ParityError;
    counters_ = now;
    if (code == OK)
        return true;
    SetResult(code);
    return false;
}

void SerialLink::OpenDevice(const QString& name)
{
    if (fd_ >= 0) {
        CloseDevice(fd_, true);
        fd_ = -1;
    }
    buffer_.clear();
    gone_ = false;
    int error = 0;
    const int fd = OpenExclusive(name, &error);
    if (fd < 0) {
        SetResult(error);
        return;
    }
    fd_ = fd;
    // Raw from the start, at the rate the line already has: a device must not
    // see a rate the caller never asked for before Configure sets the real one.
    LineSettings raw;
    raw.baud = CurrentBaud(fd_).value_or(raw.baud);
    int err = ApplyLineSettings(fd_, raw);
    if (!err)
        err = Discard(fd_, Queue::Both);
    if (!err)
        err = SetDtr(fd_, true);
    if (!err)
        err = SetRts(fd_, true);
    counters_ = ReadLineErrorCounters(fd_);
    SetResult(err);
}

void SerialLink::Configure(int baud, int dataBits, char parity, int stopCode, bool softwareFlow, bool hardwareFlow)
{
    if (!Ready())
        return;
    LineSettings s;
    s.baud = baud;
    s.dataBits = dataBits;
    switch (parity) {
    case 'O': case 'o': s.parity = Parity::Odd; break;
    case 'E': case 'e': s.parity = Parity::Even; break;
    case 'M': case 'm': s.parity = Parity::Mark; break;
    case 'S': case 's': s.parity = Parity::Space; break;
    default: s.parity = Parity::None; break;
    }
    s.parityCheck = s.parity != Parity::None;
    s.stopBits = stopCode == 1 ? StopBits::OneAndHalf : stopCode == 2 ? StopBits::Two : StopBits::One;
    s.xonXoffIn = s.xonXoffOut = softwareFlow;
    s.rtsCtsFlow = hardwareFlow;
    SetResult(ApplyLineSettings(fd_, s));
}

bool SerialLink::WaitWritable(int limitMs)
{
    // A link that never opened has nothing to write to: report "not
    // writable" rather than let a probe raise a box for it.
    if (!Ready())
        return false;
    QDeadlineTimer deadline(limitMs);
    for (;;) {
        const int waiting = OutputQueueCount(fd_);
        if (waiting < 0) {
            SetResult(errno);
            return false;
        }
        if (waiting == 0) {
            SetResult(OK);
            return true;
        }
        if (deadline.hasExpired()) {
            SetResult(Timeout);
            return false;
        }
        QThread::msleep(2);
    }
}

bool SerialLink::Fill(int limitMs)
{
    QDeadlineTimer deadline(std::max(limitMs, 0));
    const qsizetype before = buffer_.size();
    while (!gone_ && buffer_.size() == before) {
        const short events = PollIn(fd_, static_cast<int>(deadline.remainingTime()));
        if (events == 0)
            break;  // time-out
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n > 0) {
                buffer_.append(chunk, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // A hang-up, or EIO, means the device went away: stop waiting on
            // it so no caller spins on a dead descriptor.
            if ((n < 0 && errno != EAGAIN) || (n == 0 && (events & (POLLHUP | POLLERR))))
                gone_ = true;
            break;
        }
        if (deadline.hasExpired())
            break;
    }
    if (buffer_.size() > before)
        return true;
    SetResult(gone_ ? EIO : Timeout);
    return false;
}

bool SerialLink::WaitReadable(int limitMs)
{
    if (!Ready())
        return false;
    if (!buffer_.isEmpty() || Fill(limitMs)) {
        SetResult(OK);
        return true;
    }
    return false;
}

void SerialLink::PutText(const QByteArray& data)
{
    if (!Ready())
        return;
    qsizetype sent = 0;
    if (const int err = WriteWithin(fd_, data, WriteLimitMs, &sent)) {
        SetResult(err == ETIMEDOUT ? Timeout : err);
        return;
    }
    if (CheckLineErrors())
        SetResult(OK);
}

void SerialLink::PutByte(std::uint8_t byte) { PutText(QByteArray(1, static_cast<char>(byte))); }

std::uint8_t SerialLink::TakeByte(int limitMs)
{
    if (!Ready())
        return 0;
    if (buffer_.isEmpty() && !Fill(limitMs))
        return 0;
    const auto byte = static_cast<std::uint8_t>(buffer_.front());
    buffer_.remove(0, 1);
    if (!CheckLineErrors())
        return 0;
    SetResult(OK);
    return byte;
}

QByteArray SerialLink::TakeCount(int count, int limitMs)
{
    if (!Ready())
        return {};
    if (count <= 0) {
        SetResult(OK);
        return {};
    }
    // Each further piece gets the whole limit afresh.
    while (buffer_.size() < count) {
        if (!Fill(limitMs)) {
            buffer_.remove(0, std::min<qsizetype>(count, buffer_.size()));
            return {};
        }
    }
    const QByteArray taken = buffer_.left(count);
    buffer_.remove(0, count);
    if (!CheckLineErrors())
        return {};
    SetResult(OK);
    return taken;
}

QByteArray SerialLink::TakeUntil(int limitMs, const QByteArray& terminator, int maxLength, int maxTotalMs)
{
    if (!Ready())
        return {};
    QDeadlineTimer total(maxTotalMs > 0 ? maxTotalMs : -1);
    for (;;) {
        const qsizetype at = buffer_.indexOf(terminator);
        if (at >= 0) {
            const QByteArray line = buffer_.left(at);
            buffer_.remove(0, at + terminator.size());
            SetResult(OK);
            return line;
        }
        const bool tooLong = maxLength > 0 && buffer_.size() >= maxLength;
        if (tooLong || total.hasExpired()) {
            SetResult(Timeout);
            return {};
        }
        const int wait = maxTotalMs > 0 ? static_cast<int>(std::min<qint64>(limitMs, total.remainingTime())) : limitMs;
        if (!Fill(wait))
            return {};  // everything collected stays buffered
    }
}

int SerialLink::PendingCount()
{
    if (!buffer_.isEmpty())
        return static_cast<int>(buffer_.size());
    if (fd_ < 0 || gone_)
        return 0;
    return std::max(0, InputQueueCount(fd_));
}

bool PortPresent(const QString& name)
{
    int error = 0;
    const int fd = OpenExclusive(name, &error);
    if (fd < 0)
        return false;
    CloseDevice(fd, false);
    return true;
}

}  // namespace serial
