/*
 * Drives the slave terminal through a non-blocking descriptor that the constructor opens and the
 * destructor closes. SetLine replaces the line settings, while Write and ReadUntil pair their
 * calls with poll so that a deadline bounds the wait. ReadUntil also records a hang-up in hungUp_,
 * after which later reads return empty at once.
 */
#include "tests/devsim/SlaveEnd.h"

#include <QDeadlineTimer>
#include <QFile>
#include <algorithm>
#include <asm/termbits.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace devsimtest {

namespace {

tcflag_t SizeFlag(int dataBits)
{
    switch (dataBits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

tcflag_t ParityFlags(char parity)
{
    // CMSPAR makes the parity bit constant: 1 with PARODD (mark), 0 without it (space).
    switch (parity) {
    case 'O': return PARENB | PARODD;
    case 'E': return PARENB;
    case 'M': return PARENB | PARODD | CMSPAR;
    case 'S': return PARENB | CMSPAR;
    default: return 0;
    }
}

tcflag_t RateConstant(int baud)
{
    switch (baud) {
    case 4800: return B4800;
    case 9600: return B9600;
    case 115200: return B115200;
    default: return BOTHER;
    }
}

}  // namespace

SlaveEnd::SlaveEnd(const QString& path)
    : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
{
}

SlaveEnd::~SlaveEnd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool SlaveEnd::SetLine(int baud, int dataBits, char parity, int stopBits)
{
    struct termios2 t {};
    if (ioctl(fd_, TCGETS2, &t) != 0)
        return false;
    // The new flags are ORed in, so the old ones must go first; other modes stay as they were.
    t.c_cflag &= ~(CBAUD | CIBAUD | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    t.c_cflag |= RateConstant(baud) | SizeFlag(dataBits) | ParityFlags(parity) | (stopBits == 2 ? CSTOPB : 0);
    // A rate without a case in RateConstant, such as 2400, is set as BOTHER, and the kernel then
    // takes the number from here.
    t.c_ispeed = t.c_ospeed = static_cast<speed_t>(baud);
    return ioctl(fd_, TCSETS2, &t) == 0;
}

bool SlaveEnd::Write(const QByteArray& bytes)
{
    qsizetype done = 0;
    QDeadlineTimer deadline(5000);
    while (done < bytes.size() && !deadline.hasExpired()) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EAGAIN) {
            // The terminal is full: wait at most 10 ms for room, then let the loop check the
            // deadline again.
            pollfd p {fd_, POLLOUT, 0};
            ::poll(&p, 1, 10);
        } else {
            return false;
        }
    }
    return done == bytes.size();
}

QByteArray SlaveEnd::ReadUntil(int count, int timeoutMs)
{
    QByteArray got;
    QDeadlineTimer deadline(timeoutMs);
    while (got.size() < count && !hungUp_) {
        pollfd p {fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(deadline.remainingTime())) <= 0)
            break;
        char buffer[4096];
        // Never takes more than is still wanted: for a count of 5000, at most 4096 bytes and then
        // the rest.
        const ssize_t n = ::read(fd_, buffer, std::min<size_t>(sizeof buffer, static_cast<size_t>(count - got.size())));
        if (n > 0) {
            got.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EAGAIN)
            continue;
        // A device that went away reads as end of file or EIO, with POLLHUP.
        hungUp_ = (n == 0 || errno == EIO) && (p.revents & POLLHUP);
        break;
    }
    return got;
}

}  // namespace devsimtest
