// The one file that speaks termios and ioctl. It uses the kernel's own
// <asm/termbits.h> (termios2, for any rate as a number), which cannot be
// mixed with <termios.h>; so every queue and line call here is an ioctl.
#include "serial/PosixSerial.h"

#include "serial/PortNames.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <asm/termbits.h>
#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace serial {
namespace {

int Errno(int result) { return result < 0 ? errno : 0; }

// A pseudo-terminal or a driver without modem control answers these.
bool IsNotSupported(int error) { return error == ENOTTY || error == EINVAL; }

tcflag_t DataBitsFlag(int bits)
{
    switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

int SetModemBit(int fd, int bit, bool on)
{
    int err = Errno(ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bit));
    return IsNotSupported(err) ? 0 : err;
}

}  // namespace

int OpenExclusive(const QString& name, int* error)
{
    const auto path = ResolvePortName(name);
    if (!path) {
        *error = ENOENT;
        return -1;
    }
    const int fd = ::open(path->toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    auto fail = [&](int err) {
        ::close(fd);
        *error = err;
        return -1;
    };
    if (!::isatty(fd))
        return fail(ENOTTY);
    // flock holds against our own other opens and other lockers, even for root.
    if (::flock(fd, LOCK_EX | LOCK_NB) < 0)
        return fail(errno);
    int exclusive = 0;
    if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive)
        return fail(EBUSY);
    if (ioctl(fd, TIOCEXCL) < 0)
        return fail(errno);
    *error = 0;
    return fd;
}

int CloseDevice(int fd, bool dropModemLines)
{
    // Flush first: a close with output held back by flow control would
    // otherwise wait for the driver's closing delay.
    const int err = Discard(fd, Queue::Both);
    if (dropModemLines) {
        SetRts(fd, false);
        SetDtr(fd, false);
    }
    ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return err;
}

int ApplyLineSettings(int fd, const LineSettings& s)
{
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) < 0)
        return errno;
    // Fully raw: nothing added, mapped or echoed, in either direction.
    tio.c_iflag = IGNBRK;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cflag = CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT) | DataBitsFlag(s.dataBits);
    switch (s.parity) {
    case Parity::None: break;
    case Parity::Odd: tio.c_cflag |= PARENB | PARODD; break;
    case Parity::Even: tio.c_cflag |= PARENB; break;
    case Parity::Mark: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case Parity::Space: tio.c_cflag |= PARENB | CMSPAR; break;
    }
    if (s.parity != Parity::None && s.parityCheck)
        tio.c_iflag |= INPCK;
    // The line knows no one and a half stop bits; the UART sends 1.5 for
    // two at five data bits, which is what the setting means there.
    if (s.stopBits != StopBits::One)
        tio.c_cflag |= CSTOPB;
    if (s.rtsCtsFlow)
        tio.c_cflag |= CRTSCTS;
    if (s.xonXoffOut)
        tio.c_iflag |= IXON;
    if (s.xonXoffIn)
        tio.c_iflag |= IXOFF;
    tio.c_cc[VSTART] = static_cast<cc_t>(s.xonChar);
    tio.c_cc[VSTOP] = static_cast<cc_t>(s.xoffChar);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tio.c_ispeed = static_cast<speed_t>(s.baud);
    tio.c_ospeed = static_cast<speed_t>(s.baud);
    if (s.baud <= 0)
        return EINVAL;
    if (ioctl(fd, TCSETS2, &tio) < 0)
        return errno;
    // Drivers round or refuse some rates silently: read it back.
    struct termios2 back {};
    if (ioctl(fd, TCGETS2, &back) < 0)
        return errno;
    const long got = static_cast<long>(back.c_ospeed);
    const long want = s.baud;
    if (got <= 0 || (got - want) * 100 > want * 3 || (want - got) * 100 > want * 3)
        return EINVAL;
    return 0;
}

std::optional<int> CurrentBaud(int fd)
{
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) < 0)
        return std::nullopt;
    return static_cast<int>(tio.c_ospeed);
}

int SetDtr(int fd, bool on) { return SetModemBit(fd, TIOCM_DTR, on); }

int SetRts(int fd, bool on) { return SetModemBit(fd, TIOCM_RTS, on); }

ModemLines ReadModemLines(int fd)
{
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) < 0)
        return {};
    return {(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_CD) != 0, (bits & TIOCM_RI) != 0};
}

int InputQueueCount(int fd)
{
    int count = 0;
    return ioctl(fd, TIOCINQ, &count) < 0 ? -1 : count;
}

int OutputQueueCount(int fd)
{
    int count = 0;
    return ioctl(fd, TIOCOUTQ, &count) < 0 ? -1 : count;
}

int Discard(int fd, Queue queue)
{
    const int which = queue == Queue::Input ? TCIFLUSH : queue == Queue::Output ? TCOFLUSH : TCIOFLUSH;
    return Errno(ioctl(fd, TCFLSH, which));
}

int WriteWithin(int fd, const QByteArray& data, qint64 limitMs, qsizetype* sent)
{
    QDeadlineTimer deadline(limitMs < 0 ? -1 : limitMs);
    *sent = 0;
    while (*sent < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + *sent, static_cast<size_t>(data.size() - *sent));
        if (n > 0) {
            *sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return errno;
        if (deadline.hasExpired()) {
            Discard(fd, Queue::Output);
            return ETIMEDOUT;
        }
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(std::min<qint64>(deadline.remainingTime(), 50)));
    }
    return 0;
}

std::optional<LineErrorCounters> ReadLineErrorCounters(int fd)
{
    struct serial_icounter_struct counts {};
    if (ioctl(fd, TIOCGICOUNT, &counts) < 0)
        return std::nullopt;
    return LineErrorCounters{static_cast<std::uint64_t>(counts.frame), static_cast<std::uint64_t>(counts.overrun),
                             static_cast<std::uint64_t>(counts.parity),
                             static_cast<std::uint64_t>(counts.buf_overrun)};
}

}  // namespace serial
