#include "serial/ComPortNotifier.h"

#include <algorithm>
#include <chrono>
#include <new>

namespace serial {
namespace {

constexpr int LinePollMs = 100;   // modem lines: drivers may never wake a waiter
constexpr int OutputPollMs = 5;   // while a write drains
// A slow stream wakes the thread for every byte or two; after a small read
// it lets bytes gather in the driver's buffer this long and takes them in
// one read. A wake-up ends the wait (a reader waiting for bytes, or one
// asking how many have come, sends one), and the first byte after a quiet
// spell is read, and its arrival noted, at once.
constexpr int SettleMs = 20;
constexpr qsizetype SettleBelowBytes = 256;  // a faster stream is read on at once
// A catch-up is one non-blocking read on the thread; this only bounds the
// wait should the thread be held up in a call on the device.
constexpr int CatchUpLimitMs = 100;

}  // namespace

ComPortNotifier::ComPortNotifier(backend::Device& device, InputQueue& queue, NotifierEvents& events)
    : device_(device), queue_(queue), events_(events), lines_(device.ReadModemLines())
{
    thread_ = std::thread([this] { Run(); });
}

ComPortNotifier::~ComPortNotifier()
{
    stop_.store(true);
    device_.Wake();
    thread_.join();
}

void ComPortNotifier::WatchOutput()
{
    watchOutput_.store(true);
    device_.Wake();
}

void ComPortNotifier::ReadNow() { device_.Wake(); }

void ComPortNotifier::CatchUp()
{
    std::unique_lock lock(catchUpMutex_);
    if (ended_)
        return;
    const std::uint64_t ticket = ++catchUpsAsked_;
    device_.Wake();
    caughtUp_.wait_for(lock, std::chrono::milliseconds(CatchUpLimitMs),
                       [&] { return catchUpsServed_ >= ticket || ended_; });
}

void ComPortNotifier::Run()
{
    auto nextLinePoll = std::chrono::steady_clock::now();
    // A gone device has nothing more to say: the thread ends, and the port,
    // told so, lets go of it.
    while (!stop_.load() && !device_.Gone()) {
        try {
            // A full queue waits for the port to take from it; bytes the
            // queue could not take are offered again after a pause.
            const bool room = unkept_ == 0 && queue_.Room() > 0;
            const int timeout = watchOutput_.load() ? OutputPollMs : LinePollMs;
            if (device_.WaitReadable(timeout, room) == backend::WaitResult::Readable || unkept_ > 0) {
                const qsizetype read = ReadAvailable();
                if (read > 0 && read < SettleBelowBytes && !stop_.load() && !device_.Gone())
                    device_.WaitReadable(std::min(SettleMs, timeout), false);
            }
            if (stop_.load() || device_.Gone())
                continue;
            ServeCatchUps();
            if (stop_.load() || device_.Gone())
                continue;
            CheckOutput();
            const auto now = std::chrono::steady_clock::now();
            if (now >= nextLinePoll) {
                PollLines();
                nextLinePoll = now + std::chrono::milliseconds(LinePollMs);
            }
        } catch (const std::bad_alloc&) {
            // Out of memory is no reason to end the program and lose its
            // log: pause, and carry on when the port has taken some.
            device_.WaitReadable(LinePollMs, false);
        }
    }
    EndCatchUps();
}

void ComPortNotifier::ServeCatchUps()
{
    std::uint64_t asked = 0;
    {
        std::lock_guard lock(catchUpMutex_);
        asked = catchUpsAsked_;
        if (asked == catchUpsServed_)
            return;
    }
    ReadAvailable();
    {
        std::lock_guard lock(catchUpMutex_);
        catchUpsServed_ = asked;
    }
    caughtUp_.notify_all();
}

void ComPortNotifier::EndCatchUps()
{
    {
        std::lock_guard lock(catchUpMutex_);
        ended_ = true;
    }
    caughtUp_.notify_all();
}

bool ComPortNotifier::Keep(std::size_t count)
{
    try {
        queue_.Append(chunk_.data(), static_cast<qsizetype>(count));
    } catch (const std::bad_alloc&) {
        unkept_ = count;
        return false;
    }
    unkept_ = 0;
    return true;
}

qsizetype ComPortNotifier::ReadAvailable()
{
    qsizetype total = 0;
    backend::Error error;
    if (unkept_ > 0) {
        const std::size_t count = unkept_;
        if (!Keep(count))
            return 0;
        total += static_cast<qsizetype>(count);
    }
    for (;;) {
        const qsizetype room = queue_.Room();
        if (room <= 0)
            break;
        const std::size_t wanted = static_cast<std::size_t>(std::min<qsizetype>(room, qsizetype(chunk_.size())));
        std::size_t count = 0;
        error = device_.Read(chunk_.data(), wanted, &count);
        if (count == 0)
            break;
        if (!Keep(count))
            break;
        total += static_cast<qsizetype>(count);
        if (count < wanted)
            break;  // the driver's buffer is empty; asking again would only say so
    }
    if (total > 0)
        events_.BytesArrived();
    if (device_.Gone()) {
        queue_.MarkGone();
        watchOutput_.store(false);
        events_.DeviceGone(error);
    }
    return total;
}

void ComPortNotifier::PollLines()
{
    const backend::ModemLines now = device_.ReadModemLines();
    if (now == lines_)
        return;
    lines_ = now;
    events_.LinesChanged(now);
}

void ComPortNotifier::CheckOutput()
{
    if (!watchOutput_.load())
        return;
    int waiting = 0;
    if (!device_.OutputQueueCount(&waiting) && waiting > 0)
        return;
    watchOutput_.store(false);
    events_.OutputDrained();
}

}  // namespace serial
