// The serial layer's system calls on Linux. It uses the kernel's own
// <asm/termbits.h> (termios2, for any rate as a number), which cannot be
// mixed with <termios.h>; so every queue and line call here is an ioctl.
#include "serial/backend/Deadline.h"
#include "serial/backend/SerialBackend.h"
#include "serial/backend/SystemFiles_linux.h"
#include "serial/backend/TermiosReadBack.h"
#include "serial/backend/WakePipe.h"

#include <algorithm>
#include <asm/termbits.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/serial.h>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace serial::backend {
namespace {

using Clock = std::chrono::steady_clock;

Error Errno(int result) { return result < 0 ? SystemError(errno) : Error{}; }

// A pseudo-terminal or a driver without modem control answers these.
bool IsNotSupported(Error error) { return error.code == ENOTTY || error.code == EINVAL; }

std::mutex filesMutex;
SystemFiles files;

SystemFiles CurrentFiles()
{
    std::lock_guard lock(filesMutex);
    return files;
}

std::optional<std::string> ReadWhole(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "4:64" as a device number.
std::optional<dev_t> ParseDeviceNumber(const std::string& text)
{
    unsigned major = 0;
    unsigned minor = 0;
    char colon = 0;
    std::istringstream in(text);
    if (!(in >> major >> colon >> minor) || colon != ':')
        return std::nullopt;
    return makedev(major, minor);
}

std::optional<struct stat> StatOf(const std::string& path)
{
    struct stat st {};
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) < 0)
        return std::nullopt;
    return st;
}

// The kernel's tty drivers: a device number is a terminal when one of them
// owns it. The system devices (/dev/tty, the console, ptmx), the virtual
// consoles and pty masters are terminals but never serial ports.
std::optional<bool> TtyDriversOwn(const SystemFiles& f, dev_t number)
{
    const auto table = ReadWhole(f.ttyDrivers);
    if (!table)
        return std::nullopt;
    std::istringstream lines(*table);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string driver, node, minors, type;
        unsigned major = 0;
        if (!(fields >> driver >> node >> major >> minors >> type) || major != ::major(number))
            continue;
        unsigned first = 0;
        unsigned last = 0;
        const auto dash = minors.find('-');
        try {
            first = static_cast<unsigned>(std::stoul(minors.substr(0, dash)));
            last = dash == std::string::npos ? first : static_cast<unsigned>(std::stoul(minors.substr(dash + 1)));
        } catch (const std::exception&) {
            continue;
        }
        if (::minor(number) < first || ::minor(number) > last)
            continue;
        return type.rfind("system", 0) != 0 && type != "console" && type != "pty:master";
    }
    return false;
}

bool IsTerminalNumber(const SystemFiles& f, dev_t number)
{
    if (const auto owned = TtyDriversOwn(f, number))
        return *owned;
    // Without the driver table: what sysfs files under the tty class.
    char link[64];
    std::snprintf(link, sizeof link, "/dev/char/%u:%u/subsystem", ::major(number), ::minor(number));
    char target[PATH_MAX];
    const ssize_t n = ::readlink((f.sys + link).c_str(), target, sizeof target - 1);
    if (n <= 0)
        return false;
    const std::string subsystem(target, static_cast<std::size_t>(n));
    return subsystem.size() >= 4 && subsystem.compare(subsystem.size() - 4, 4, "/tty") == 0;
}

std::vector<dev_t> ConsoleNumbers(const SystemFiles& f)
{
    // Never serial ports: /dev/tty, /dev/console, /dev/tty0.
    std::vector<dev_t> numbers{makedev(5, 0), makedev(5, 1), makedev(4, 0)};
    bool known = false;
    // "ttyS0                -W- (EC p a)    4:64" per line.
    if (const auto consoles = ReadWhole(f.consoles)) {
        known = true;
        std::istringstream lines(*consoles);
        std::string line;
        while (std::getline(lines, line)) {
            const auto space = line.find_last_of(' ');
            if (const auto number = ParseDeviceNumber(line.substr(space == std::string::npos ? 0 : space + 1)))
                numbers.push_back(*number);
        }
    }
    if (const auto active = ReadWhole(f.sys + "/class/tty/console/active")) {
        known = true;
        std::istringstream names(*active);
        std::string name;
        while (names >> name) {
            if (name.find('/') != std::string::npos)
                continue;
            if (const auto dev = ReadWhole(f.sys + "/class/tty/" + name + "/dev"))
                if (const auto number = ParseDeviceNumber(*dev))
                    numbers.push_back(*number);
        }
    }
    if (!known) {
        // Unknown: refuse where kernels usually put their console.
        numbers.push_back(makedev(4, 64));    // ttyS0
        numbers.push_back(makedev(204, 64));  // ttyAMA0
        numbers.push_back(makedev(229, 0));   // hvc0
    }
    return numbers;
}

bool IsConsoleNumber(const SystemFiles& f, dev_t number)
{
    const auto numbers = ConsoleNumbers(f);
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

bool ProcessLives(long pid)
{
    if (pid <= 0 || pid > INT_MAX)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// A process id in text ("      1234\n") or binary takes a few bytes; more is
// never read.
constexpr std::size_t LockFileReadMax = 64;

// Anyone may write to the lock directories. An entry that is not a plain
// file of its own (a FIFO, a link to a device or to anything else) says
// nothing: opening it must not wait for a writer, nor reading it go on
// without end.
std::optional<std::string> ReadLockFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> content;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char bytes[LockFileReadMax];
        ssize_t n;
        do
            n = ::read(fd, bytes, sizeof bytes);
        while (n < 0 && errno == EINTR);
        if (n >= 0)
            content.emplace(bytes, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

// A UUCP-style lock file (LCK..ttyUSB0) of another live program holds the port.
bool HeldByLockFile(const SystemFiles& f, const std::string& path)
{
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real))
        return false;
    std::string name = real;
    if (name.rfind("/dev/", 0) == 0)
        name.erase(0, 5);
    std::replace(name.begin(), name.end(), '/', '_');
    for (const std::string& directory : f.lockDirectories) {
        const auto content = ReadLockFile(directory + "/LCK.." + name);
        if (!content)
            continue;
        long pid = 0;
        if (content->size() == sizeof(int)) {
            int binary = 0;  // the old binary form
            std::memcpy(&binary, content->data(), sizeof binary);
            pid = binary;
        } else {
            std::istringstream(*content) >> pid;
        }
        if (pid != ::getpid() && ProcessLives(pid))
            return true;
    }
    return false;
}

tcflag_t DataBitsFlag(int bits)
{
    switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

// Fully raw: nothing added, mapped or echoed, in either direction.
void MakeRaw(struct termios2& tio, const LineSettings& s)
{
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
}

class PosixDevice final : public Device {
public:
    PosixDevice(int fd, bool pseudoTerminal) : fd_(fd), pseudoTerminal_(pseudoTerminal) {}

    ~PosixDevice() override
    {
        if (fd_ >= 0)
            Close(true);
    }

    // Puts the line raw at the rate it has and keeps what it was for Close.
    Error Start()
    {
        if (wake_.Failure())
            return SystemError(wake_.Failure());
        struct termios2 found {};
        if (ioctl(fd_, TCGETS2, &found) < 0)
            return SystemError(errno);
        saved_ = found;
        LineSettings raw;
        raw.baud = static_cast<int>(found.c_ospeed);
        struct termios2 tio = found;
        MakeRaw(tio, raw);
        return Errno(ioctl(fd_, TCSETS2, &tio));
    }

    Error Read(char* buffer, std::size_t capacity, std::size_t* count) override
    {
        *count = 0;
        if (gone_)
            return goneError_;
        if (fd_ < 0)
            return SystemError(EBADF);
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, capacity);
            if (n > 0) {
                *count = static_cast<std::size_t>(n);
                return {};
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN)
                return MarkGone(SystemError(errno));
            if (n == 0 && HungUp())
                return MarkGone(SystemError(EIO));
            return {};
        }
    }

    bool Gone() const override { return gone_; }

    WaitResult WaitReadable(int limitMs, bool wantInput) override
    {
        if (wantInput && gone_)
            return WaitResult::Gone;
        switch (wake_.Wait(wantInput ? fd_ : -1, limitMs)) {
        case WakePipe::Ready::Readable: return WaitResult::Readable;  // Read tells data from a hang-up
        case WakePipe::Ready::Woken: return WaitResult::Woken;
        case WakePipe::Ready::TimedOut: break;
        }
        return WaitResult::TimedOut;
    }

    void Wake() override { wake_.Wake(); }

    Error Configure(const LineSettings& s) override
    {
        if (s.baud <= 0)
            return SystemError(EINVAL);
        struct termios2 tio {};
        if (ioctl(fd_, TCGETS2, &tio) < 0)
            return SystemError(errno);
        MakeRaw(tio, s);
        if (ioctl(fd_, TCSETS2, &tio) < 0)
            return SystemError(errno);
        // Drivers round or refuse some settings silently: read them back.
        struct termios2 back {};
        if (ioctl(fd_, TCGETS2, &back) < 0)
            return SystemError(errno);
        return LineAsAsked(tio, back, pseudoTerminal_) ? Error{} : SystemError(EINVAL);
    }

    Error SetDtr(bool on) override { return SetModemBit(TIOCM_DTR, on); }
    Error SetRts(bool on) override { return SetModemBit(TIOCM_RTS, on); }

    ModemLines ReadModemLines() override
    {
        int bits = 0;
        if (fd_ < 0 || ioctl(fd_, TIOCMGET, &bits) < 0)
            return {};
        return {(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_CD) != 0, (bits & TIOCM_RI) != 0};
    }

    Error InputQueueCount(int* count) override
    {
        *count = 0;
        return Errno(ioctl(fd_, TIOCINQ, count));
    }

    Error OutputQueueCount(int* count) override
    {
        *count = 0;
        return Errno(ioctl(fd_, TIOCOUTQ, count));
    }

    Error Discard(Queue queue) override
    {
        const int which = queue == Queue::Input ? TCIFLUSH : queue == Queue::Output ? TCOFLUSH : TCIOFLUSH;
        return Errno(ioctl(fd_, TCFLSH, which));
    }

    Error WriteWithin(const char* data, std::size_t size, std::int64_t limitMs, std::size_t* sent) override
    {
        *sent = 0;
        if (fd_ < 0)
            return gone_ ? goneError_ : SystemError(EBADF);
        const auto deadline = limitMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(limitMs);
        std::size_t written = 0;
        while (written < size) {
            const ssize_t n = ::write(fd_, data + written, size - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN)
                return SystemError(errno);
            if (Clock::now() >= deadline)
                return GiveUp(written, sent);
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, std::min(RemainingMs(deadline), 50));
        }
        // Queued is not sent: a line held by flow control keeps bytes in the
        // driver, and they must not leave after the limit.
        for (;;) {
            int waiting = 0;
            if (OutputQueueCount(&waiting) || waiting <= 0)
                break;
            if (Clock::now() >= deadline)
                return GiveUp(written, sent);
            ::poll(nullptr, 0, std::min(RemainingMs(deadline), 5));
        }
        *sent = written;
        return {};
    }

    std::optional<LineErrorCounters> ReadLineErrorCounters() override
    {
        struct serial_icounter_struct counts {};
        if (fd_ < 0 || ioctl(fd_, TIOCGICOUNT, &counts) < 0)
            return std::nullopt;
        return LineErrorCounters{static_cast<std::uint64_t>(counts.frame), static_cast<std::uint64_t>(counts.overrun),
                                 static_cast<std::uint64_t>(counts.parity),
                                 static_cast<std::uint64_t>(counts.buf_overrun)};
    }

    void Release() override
    {
        if (fd_ < 0)
            return;
        ioctl(fd_, TIOCNXCL);
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }

    Error Close(bool dropModemLines) override
    {
        if (fd_ < 0)
            return {};
        // Flush first: a close with output held back by flow control would
        // otherwise wait for the driver's closing delay.
        const Error err = gone_ ? Error{} : Discard(Queue::Both);
        if (!gone_) {
            if (dropModemLines) {
                SetRts(false);
                SetDtr(false);
            }
            if (saved_)
                ioctl(fd_, TCSETS2, &*saved_);
        }
        Release();
        return err;
    }

private:
    Error SetModemBit(int bit, bool on)
    {
        const Error err = Errno(ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit));
        return IsNotSupported(err) ? Error{} : err;
    }

    bool HungUp() const
    {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR));
    }

    Error MarkGone(Error error)
    {
        goneError_ = error;
        gone_ = true;
        return error;
    }

    Error GiveUp(std::size_t written, std::size_t* sent)
    {
        int waiting = 0;
        OutputQueueCount(&waiting);
        Discard(Queue::Output);
        *sent = SentBeforeDeadline(written, waiting);
        return SystemError(ETIMEDOUT);
    }

    int fd_;
    WakePipe wake_;
    std::optional<struct termios2> saved_;
    const bool pseudoTerminal_;
    std::atomic<bool> gone_{false};
    Error goneError_;
};

}  // namespace

void SetSystemFiles(SystemFiles replacement)
{
    std::lock_guard lock(filesMutex);
    files = std::move(replacement);
}

bool IsSystemConsole(const std::string& path)
{
    const auto st = StatOf(path);
    return st && S_ISCHR(st->st_mode) && IsConsoleNumber(CurrentFiles(), st->st_rdev);
}

bool IsLocalSerialDevice(const std::string& path)
{
    const SystemFiles f = CurrentFiles();
    const auto st = StatOf(path);
    return st && S_ISCHR(st->st_mode) && IsTerminalNumber(f, st->st_rdev) && !IsConsoleNumber(f, st->st_rdev);
}

std::unique_ptr<Device> OpenLocalDevice(const std::string& path, Error* error)
{
    const SystemFiles f = CurrentFiles();
    // Decide on what the name leads to before opening it: an open alone
    // releases a FIFO's blocked writer or arms a watchdog.
    const auto before = StatOf(path);
    if (!before) {
        *error = SystemError(ENOENT);
        return nullptr;
    }
    if (IsConsoleNumber(f, before->st_rdev) && S_ISCHR(before->st_mode)) {
        *error = SystemError(ENOENT);
        return nullptr;
    }
    if (!S_ISCHR(before->st_mode) || !IsTerminalNumber(f, before->st_rdev)) {
        *error = SystemError(ENOTTY);
        return nullptr;
    }
    if (HeldByLockFile(f, path)) {
        *error = SystemError(EWOULDBLOCK);
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = SystemError(errno);
        return nullptr;
    }
    auto fail = [&](Error err) -> std::unique_ptr<Device> {
        ::close(fd);
        *error = err;
        return nullptr;
    };
    // The name may have been pointed elsewhere meanwhile: only what was checked is used.
    struct stat opened {};
    if (::fstat(fd, &opened) < 0 || !S_ISCHR(opened.st_mode) || opened.st_rdev != before->st_rdev)
        return fail(SystemError(ENOENT));
    if (!::isatty(fd))
        return fail(SystemError(ENOTTY));
    // flock holds against our own other opens and other lockers, even for root.
    if (::flock(fd, LOCK_EX | LOCK_NB) < 0)
        return fail(SystemError(errno));
    int exclusive = 0;
    if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive)
        return fail(SystemError(EBUSY));
    if (ioctl(fd, TIOCEXCL) < 0)
        return fail(SystemError(errno));
    auto device = std::make_unique<PosixDevice>(fd, IsPseudoTerminalNumber(::major(opened.st_rdev)));
    if (const Error err = device->Start()) {
        device->Release();
        *error = err;
        return nullptr;
    }
    *error = {};
    return device;
}

}  // namespace serial::backend
