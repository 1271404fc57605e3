#pragma once
// The notification thread of an open TComPort. It moves received bytes from
// the device into the port's input queue and tells the port what happened;
// it never touches widgets and calls the system only through the backend.
#include "serial/InputQueue.h"
#include "serial/backend/SerialBackend.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace serial {

// What the thread tells its port; called on the notification thread.
class NotifierEvents {
public:
    virtual ~NotifierEvents() = default;
    virtual void BytesArrived() = 0;
    virtual void LinesChanged(backend::ModemLines lines) = 0;
    virtual void OutputDrained() = 0;
    virtual void DeviceGone(backend::Error error) = 0;
};

class ComPortNotifier {
public:
    ComPortNotifier(backend::Device& device, InputQueue& queue, NotifierEvents& events);
    ~ComPortNotifier();  // stops and joins the thread
    ComPortNotifier(const ComPortNotifier&) = delete;
    ComPortNotifier& operator=(const ComPortNotifier&) = delete;

    // Watch the output queue and tell once it has drained.
    void WatchOutput();
    // A reader is waiting for bytes: take what the driver holds now rather
    // than letting a slow stream gather first.
    void ReadNow();
    // Returns once the thread has taken into the queue whatever the driver
    // held when this was called, so a count asked for next includes it. A
    // slow stream's gathering must never decide where a line ends.
    void CatchUp();

private:
    void Run();
    qsizetype ReadAvailable();  // the bytes it read
    bool Keep(std::size_t count);
    void PollLines();
    void CheckOutput();
    void ServeCatchUps();
    void EndCatchUps();

    backend::Device& device_;
    InputQueue& queue_;
    NotifierEvents& events_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> watchOutput_{false};
    backend::ModemLines lines_;
    // What one read takes from the device; bytes the queue could not take
    // (memory ran out) wait here, counted by unkept_, for the next turn.
    std::vector<char> chunk_ = std::vector<char>(65536);
    std::size_t unkept_ = 0;
    std::mutex catchUpMutex_;
    std::condition_variable caughtUp_;
    std::uint64_t catchUpsAsked_ = 0;   // under catchUpMutex_
    std::uint64_t catchUpsServed_ = 0;  // under catchUpMutex_
    bool ended_ = false;                // under catchUpMutex_
    std::thread thread_;
};

}  // namespace serial
