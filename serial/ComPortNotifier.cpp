#include "serial/ComPortNotifier.h"

#include <algorithm>
#include <chrono>

namespace serial {
namespace {

constexpr int LinePollMs = 100;   // modem lines: drivers may never wake a waiter
constexpr int OutputPollMs = 5;   // while a write drains
constexpr int GoneWaitMs = 1000;  // a gone device is not polled at all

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

void ComPortNotifier::Run()
{
    auto nextLinePoll = std::chrono::steady_clock::now();
    while (!stop_.load()) {
        if (device_.Gone()) {
            device_.WaitReadable(GoneWaitMs, false);
            continue;
        }
        // A full queue waits for the port to take from it.
        const bool room = queue_.Room() > 0;
        const int timeout = watchOutput_.load() ? OutputPollMs : LinePollMs;
        if (device_.WaitReadable(timeout, room) == backend::WaitResult::Readable)
            ReadAvailable();
        if (stop_.load() || device_.Gone())
            continue;
        CheckOutput();
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextLinePoll) {
            PollLines();
            nextLinePoll = now + std::chrono::milliseconds(LinePollMs);
        }
    }
}

void ComPortNotifier::ReadAvailable()
{
    char chunk[65536];
    bool arrived = false;
    backend::Error error = 0;
    for (;;) {
        const qsizetype room = queue_.Room();
        if (room <= 0)
            break;
        std::size_t count = 0;
        error = device_.Read(chunk, static_cast<std::size_t>(std::min<qsizetype>(room, sizeof chunk)), &count);
        if (count == 0)
            break;
        queue_.Append(chunk, static_cast<qsizetype>(count));
        arrived = true;
    }
    if (arrived)
        events_.BytesArrived();
    if (device_.Gone()) {
        queue_.MarkGone();
        watchOutput_.store(false);
        events_.DeviceGone(error);
    }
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
    if (device_.OutputQueueCount(&waiting) == 0 && waiting > 0)
        return;
    watchOutput_.store(false);
    events_.OutputDrained();
}

}  // namespace serial
