// LD_PRELOAD fixture for programs in front of a pseudo-terminal (ser2net,
// Wine's serial driver). A pty has no modem-control lines, so
// TIOCMGET/TIOCMSET/TIOCMBIS/TIOCMBIC fail on it and such programs give up on
// the port. On pty slaves this library answers them from a per-device state
// wired like a loopback plug (RTS drives CTS, DTR drives DSR and DCD), so a
// client that switches RTS or DTR sees the modem state change, whichever of
// its descriptors it asks through (Wine uses a new one for many calls).
// Every other call goes to the real ioctl.
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>

namespace {

// The kernel's major numbers of Unix 98 pty slaves (/dev/pts/*).
constexpr unsigned kPtySlaveFirstMajor = 136;
constexpr unsigned kPtySlaveLastMajor = 143;
constexpr unsigned kSlots = 4096;

// DTR and RTS as the program set them, per device; all off at first.
std::atomic<int> g_lines[kSlots];

using IoctlFn = int (*)(int, unsigned long, void*);

IoctlFn RealIoctl()
{
    static const auto real = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
    return real;
}

// The pty slave's slot, or -1 for anything else.
int SlotOf(int fd)
{
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return -1;
    const unsigned number = major(st.st_rdev);
    if (number < kPtySlaveFirstMajor || number > kPtySlaveLastMajor)
        return -1;
    return static_cast<int>(((number - kPtySlaveFirstMajor) << 8 ^ minor(st.st_rdev)) % kSlots);
}

int Wired(int set)
{
    int lines = set & (TIOCM_DTR | TIOCM_RTS);
    if (set & TIOCM_RTS)
        lines |= TIOCM_CTS;
    if (set & TIOCM_DTR)
        lines |= TIOCM_DSR | TIOCM_CAR;
    return lines;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);

    const bool modemRequest =
        request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
    const int slot = modemRequest ? SlotOf(fd) : -1;
    if (slot < 0)
        return RealIoctl()(fd, request, arg);
    if (arg == nullptr) {
        errno = EFAULT;
        return -1;
    }
    int* value = static_cast<int*>(arg);
    const int lines = g_lines[slot].load();
    switch (request) {
    case TIOCMGET:
        *value = Wired(lines);
        return 0;
    case TIOCMSET:
        g_lines[slot].store(*value & (TIOCM_DTR | TIOCM_RTS));
        return 0;
    case TIOCMBIS:
        g_lines[slot].store((lines | *value) & (TIOCM_DTR | TIOCM_RTS));
        return 0;
    default:
        g_lines[slot].store(lines & ~*value & (TIOCM_DTR | TIOCM_RTS));
        return 0;
    }
}
