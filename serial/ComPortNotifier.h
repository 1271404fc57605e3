#pragma once
// The notification thread of an open TComPort. It moves received bytes from
// the device into the port's input queue and tells the port what happened;
// it never touches widgets and calls the system only through the backend.
#include "serial/InputQueue.h"
#include "serial/backend/SerialBackend.h"

#include <atomic>
#include <thread>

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

private:
    void Run();
    qsizetype ReadAvailable();  // the bytes it read
    void PollLines();
    void CheckOutput();

    backend::Device& device_;
    InputQueue& queue_;
    NotifierEvents& events_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> watchOutput_{false};
    backend::ModemLines lines_;
    std::thread thread_;
};

}  // namespace serial
