#pragma once
// The notification thread of an open TComPort. It moves received bytes from
// the driver into the port's own input buffer (so a device streaming while
// the GUI thread sleeps loses nothing) and posts each event to the port on
// the GUI thread. It never touches widgets.
#include "serial/ComPort.h"

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace serial {

class TComPort::Notifier {
public:
    // Guard on the own input buffer; no serial line fills it between two
    // reads of the log.
    static constexpr qsizetype BufferLimit = 16 * 1024 * 1024;

    Notifier(TComPort* port, int fd, unsigned generation, bool discardNull);
    ~Notifier();  // stops and joins the thread
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    int Waiting() const;
    // Takes up to `max` buffered bytes without waiting.
    QByteArray Take(int max);
    // Waits up to `ms` for bytes to be buffered (or the device to go away).
    void WaitForData(int ms);
    bool Gone() const;
    // Watch the output queue and post "empty" once it has drained.
    void WatchOutput();
    // The receive notification posted last has been handled: post the next.
    void RxHandled() { rxPosted_.store(false); }

private:
    void Run();
    void ReadAvailable(short events);
    void PollLines();
    void CheckOutput();
    void Post(std::function<void()> call);

    TComPort* port_;
    int fd_;
    unsigned generation_;
    bool discardNull_;
    int wake_[2] = {-1, -1};

    mutable std::mutex mutex_;
    std::condition_variable dataArrived_;
    QByteArray buffer_;
    bool gone_ = false;

    std::atomic<bool> stop_{false};
    std::atomic<bool> rxPosted_{false};
    std::atomic<bool> watchOutput_{false};
    ModemLines lines_;
    std::thread thread_;
};

}  // namespace serial
