/*
 * Runs a simulated serial device on a pseudo-terminal and publishes it as a symbolic link in the
 * port map. The constructor prepares the terminal, then publishes the link and starts a thread.
 * That thread's loop reads what the program wrote, hands it to the personality and writes the
 * queued answers. Public calls share the queues and flags with the thread under mutex_, and a byte
 * in a pipe wakes its poll. Callbacks run without the mutex, so they may call the device's public
 * methods.
 */
#include "tools/devsim/Device.h"

#include "tools/devsim/LineReader.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace devsim {

namespace {

// The longest the loop is asked to sleep, so OnTick keeps coming while nothing arrives.
constexpr int kTickMs = 5;
constexpr int kReadChunk = 4096;
// Checked before each read, so a chunk can exceed it by less than one kReadChunk.
constexpr int kMaxChunk = 64 * 1024;

// The device a personality callback runs on, so Vanish can tell whether it is
// called from the device thread.
thread_local const Device* tRunning = nullptr;

// Reads errno, so nothing that may change it can come between the failed call and this one.
[[noreturn]] void Fail(const char* what)
{
    throw std::runtime_error(std::string("devsim: ") + what + ": " + std::strerror(errno));
}

// A copy sharing no data: QByteArray's reference count would otherwise tie
// the device thread's buffers to the caller's, which ThreadSanitizer cannot
// follow into Qt.
QByteArray Unshared(const QByteArray& bytes) { return QByteArray(bytes.constData(), bytes.size()); }

// Resets the descriptor to -1, which makes a second call harmless; Vanish followed by the
// destructor relies on that.
void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Reads and writes on the master happen under the mutex; without O_NONBLOCK one of them could
// block every other caller.
bool SetFlags(int fd)
{
    const int fl = fcntl(fd, F_GETFL);
    return fl >= 0 && fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// Raw, so bytes pass both ways unchanged, and at the idle rate, so the first
// configuration by the program shows as a change.
bool MakeIdleRaw(int slave)
{
    termios t {};
    if (tcgetattr(slave, &t) != 0)
        return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    // Ties the constant that others compare with to the B50 set below.
    static_assert(kIdleBaud == 50, "the idle rate is B50");
    return cfsetspeed(&t, B50) == 0 && tcsetattr(slave, TCSANOW, &t) == 0;
}

// Points `linkPath` at `target` in one step: a new entry only, or one that
// replaces any entry there.
void PublishLink(const QString& linkPath, const QString& target, ExistingEntry existing)
{
    const QByteArray link = QFile::encodeName(linkPath);
    const QByteArray targetName = QFile::encodeName(target);
    // symlink fails if the name exists, so testing and taking the name are one step and two
    // devices cannot both get it.
    if (existing == ExistingEntry::Refuse) {
        if (::symlink(targetName.constData(), link.constData()) == 0)
            return;
        // A type of its own lets a caller tell a taken name from other failures.
        if (errno == EEXIST)
            throw EntryTaken("devsim: " + link.toStdString() + " is already in the port map");
        Fail("cannot publish the port link");
    }
    // The temporary link is in the same directory, as rename must stay within one file system.
    // Process number and terminal path, as in COM3.devsim-1234-_dev_pts_5, keep devices apart.
    const QByteArray temp = link + ".devsim-" + QByteArray::number(getpid()) + "-"
        + QByteArray(targetName).replace('/', '_');
    ::unlink(temp.constData());
    if (::symlink(targetName.constData(), temp.constData()) != 0)
        Fail("cannot create the port link");
    if (::rename(temp.constData(), link.constData()) != 0) {
        // The unlink may change errno, and Fail reports it.
        const int saved = errno;
        ::unlink(temp.constData());
        errno = saved;
        Fail("cannot publish the port link");
    }
}

}  // namespace

Device::Device(const QString& portsDir, const QString& comName, std::unique_ptr<Personality> personality,
               ExistingEntry existing)
    : comName_(comName)
    , linkPath_(QDir(portsDir).filePath(comName))
    , personality_(std::move(personality))
{
    // The destructor does not run for a constructor that throws, so the catch block releases
    // whatever was acquired.
    try {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0)
            Fail("posix_openpt");
        if (!SetFlags(master_) || grantpt(master_) != 0 || unlockpt(master_) != 0)
            Fail("cannot prepare the pty");
        char name[128];
        if (ptsname_r(master_, name, sizeof name) != 0)
            Fail("ptsname");
        slavePath_ = QFile::decodeName(name);
        // Kept open so that the master does not report a hang-up whenever the program closes its
        // end. It also serves to count the bytes still unread.
        heldSlave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (heldSlave_ < 0)
            Fail("cannot open the pty slave");
        if (!MakeIdleRaw(heldSlave_))
            Fail("cannot set the pty slave raw");
        // Records the idle rate as the starting point, so that only a later change enters
        // ratesSeen_.
        if (const auto line = ReadLine(master_))
            line_ = *line;
        if (::pipe2(wakeFds_, O_NONBLOCK | O_CLOEXEC) != 0)
            Fail("pipe");
        // Published only now, so whoever opens the name finds the terminal raw and at the idle
        // rate.
        PublishLink(linkPath_, slavePath_, existing);
        thread_ = std::thread([this] { Run(); });
    } catch (...) {
        // Harmless if publishing failed because the name was taken: a link to another terminal is
        // left alone.
        RemoveLink();
        CloseFd(wakeFds_[0]);
        CloseFd(wakeFds_[1]);
        CloseFd(heldSlave_);
        CloseFd(master_);
        throw;
    }
}

Device::~Device()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    Wake();
    // The mutex must be free here, as the loop needs it to see stop_. Output still queued is
    // dropped.
    thread_.join();
    std::lock_guard lock(mutex_);
    CloseMaster();
    RemoveLink();
    CloseFd(wakeFds_[0]);
    CloseFd(wakeFds_[1]);
}

// Only queues the bytes; the device thread writes them. After vanishing they are discarded.
void Device::Send(const QByteArray& bytes)
{
    {
        std::lock_guard lock(mutex_);
        if (vanished_)
            return;
        out_ += Unshared(bytes);
    }
    Wake();
}

void Device::SendLater(int delayMs, const QByteArray& bytes)
{
    {
        std::lock_guard lock(mutex_);
        if (vanished_)
            return;
        // The due time is fixed at the call, not when the thread gets to it.
        const Pending item {std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), Unshared(bytes)};
        // Equal due times keep the order they were queued in.
        const auto at = std::upper_bound(pending_.begin(), pending_.end(), item.due,
                                         [](auto due, const Pending& p) { return due < p.due; });
        pending_.insert(at, item);
    }
    Wake();
}

void Device::Vanish()
{
    std::unique_lock lock(mutex_);
    if (vanished_)
        return;
    // A callback closes at once; waiting for its own thread would only run into the timeout below.
    if (tRunning == this) {
        CloseMaster();
        RemoveLink();
        return;
    }
    // Only the device thread closes the master, so its poll never sees a
    // descriptor closed (or reused) under it.
    vanishRequested_ = true;
    lock.unlock();
    Wake();
    lock.lock();
    // Gives up after two seconds, so Vanished() tells whether it happened.
    changed_.wait_for(lock, std::chrono::seconds(2), [this] { return vanished_; });
}

bool Device::Vanished() const
{
    std::lock_guard lock(mutex_);
    return vanished_;
}

// Adds up the three places a byte can be: queued, delayed, or written but not yet read by the
// program.
long long Device::Unread() const
{
    std::lock_guard lock(mutex_);
    long long pendingBytes = 0;
    for (const auto& p : pending_)
        pendingBytes += p.bytes.size();
    return out_.size() + pendingBytes + InDriverLocked();
}

long long Device::InDriver() const
{
    std::lock_guard lock(mutex_);
    return InDriverLocked();
}

long long Device::InDriverLocked() const
{
    // Bytes readable at the slave end are those the program has not taken. A closed or failing
    // descriptor counts as 0.
    int waiting = 0;
    if (heldSlave_ >= 0 && ioctl(heldSlave_, FIONREAD, &waiting) != 0)
        waiting = 0;
    return waiting;
}

Line Device::CurrentLine() const
{
    std::lock_guard lock(mutex_);
    return ReadLineLocked();
}

// Needs mutex_ held. Once the master is closed or cannot be read, the last known line is returned.
Line Device::ReadLineLocked() const
{
    if (master_ < 0)
        return line_;
    const auto line = ReadLine(master_);
    if (!line)
        return line_;
    // Each new rate is noted once, in order of appearance: 50, 9600, 19200, 9600 leaves 9600 and
    // 19200.
    if (line->baud != line_.baud
        && std::find(ratesSeen_.begin(), ratesSeen_.end(), line->baud) == ratesSeen_.end())
        ratesSeen_.push_back(line->baud);
    line_ = *line;
    return line_;
}

QByteArray Device::Received() const
{
    std::lock_guard lock(mutex_);
    return Unshared(received_);
}

// Counts everything since the last ClearReceived, not just new bytes. Vanishing does not end the
// wait early.
bool Device::WaitReceived(int count, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return received_.size() >= count; });
}

std::vector<int> Device::RatesSeen() const
{
    std::lock_guard lock(mutex_);
    return ratesSeen_;
}

void Device::ClearReceived()
{
    std::lock_guard lock(mutex_);
    received_.clear();
}

void Device::Run()
{
    tRunning = this;
    personality_->Start(*this);
    for (;;) {
        // poll ignores a descriptor of -1, so once the master is closed only the pipe is watched.
        pollfd fds[2] = {{wakeFds_[0], POLLIN, 0}, {-1, 0, 0}};
        int waitMs;
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                break;
            if (vanishRequested_) {
                CloseMaster();
                RemoveLink();
            }
            // POLLOUT is asked for only with output waiting; otherwise a writable terminal would
            // end every poll at once.
            if (master_ >= 0)
                fds[1] = {master_, static_cast<short>(POLLIN | (out_.isEmpty() ? 0 : POLLOUT)), 0};
            waitMs = NextWaitMs();
        }
        ::poll(fds, 2, waitMs);
        if (fds[0].revents & POLLIN) {
            char drain[64];
            // Empties the pipe, so many wake-ups cost one pass.
            while (::read(wakeFds_[0], drain, sizeof drain) > 0) {
            }
        }
        // A vanished device gets no more callbacks; the loop just waits for stop_.
        if (Vanished())
            continue;
        const QByteArray chunk = ReadAvailable();
        // Read on every pass, even without data, so rate changes are noticed while the program is
        // silent.
        const Line line = CurrentLine();
        if (!chunk.isEmpty()) {
            personality_->OnReceive(*this, chunk, line);
            // Recorded once handled, so a waiter knows the answer is queued
            // and a line change it makes next cannot reach this chunk.
            std::lock_guard lock(mutex_);
            received_ += chunk;
            changed_.notify_all();
        }
        // Ticks come before queueing and flushing, so what a callback sends can leave in the same
        // pass.
        personality_->OnTick(*this);
        QueueDuePending();
        Flush();
    }
    tRunning = nullptr;
}

void Device::Wake()
{
    const char byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const auto ignored = ::write(wakeFds_[1], &byte, 1);
}

QByteArray Device::ReadAvailable()
{
    QByteArray chunk;
    std::lock_guard lock(mutex_);
    if (master_ < 0)
        return chunk;
    char buffer[kReadChunk];
    // Bounded, so a program that never stops writing cannot starve the ticks.
    while (chunk.size() < kMaxChunk) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        // Covers both "nothing more to read" and errors; what was read so far is still returned.
        if (n <= 0)
            break;
        chunk.append(buffer, n);
    }
    return chunk;
}

void Device::QueueDuePending()
{
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    auto it = pending_.begin();
    // The list is sorted by due time, so the first item not yet due ends the loop and marks where
    // erasing stops.
    for (; it != pending_.end() && it->due <= now; ++it)
        out_ += it->bytes;
    pending_.erase(pending_.begin(), it);
}

void Device::Flush()
{
    std::lock_guard lock(mutex_);
    while (master_ >= 0 && !out_.isEmpty()) {
        const ssize_t n = ::write(master_, out_.constData(), static_cast<size_t>(out_.size()));
        if (n > 0) {
            // A write may take only part; the rest moves up for the next turn. An interrupted
            // write matches no branch and is tried again.
            out_.remove(0, n);
        } else if (n < 0 && errno == EAGAIN) {
            return;  // the pty is full: the rest goes when poll says it can
        } else if (!(n < 0 && errno == EINTR)) {
            qWarning("devsim %s: write failed (%s); %lld bytes not sent", qPrintable(comName_),
                     std::strerror(errno), static_cast<long long>(out_.size()));
            out_.clear();
        }
    }
}

// Needs mutex_ held. Clearing the queues brings Unread() to 0, and the notification releases a
// waiting Vanish.
void Device::CloseMaster()
{
    CloseFd(master_);
    CloseFd(heldSlave_);
    if (!vanished_) {
        vanished_ = true;
        out_.clear();
        pending_.clear();
        changed_.notify_all();
    }
}

void Device::RemoveLink()
{
    if (linkRemoved_)
        return;
    linkRemoved_ = true;
    // Another device may have taken the name since: leave its link alone.
    const QByteArray link = QFile::encodeName(linkPath_);
    char target[256];
    // readlink adds no terminator, so the length it returns bounds the comparison.
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    if (n > 0 && QByteArray(target, n) == QFile::encodeName(slavePath_))
        ::unlink(link.constData());
}

int Device::NextWaitMs() const
{
    if (pending_.empty())
        return kTickMs;
    // Rounded up, so 0.4 ms left waits 1 ms instead of spinning at 0. An overdue item gives 0, and
    // one due in 3 s gives kTickMs.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(pending_.front().due - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, kTickMs));
}

}  // namespace devsim
