#pragma once
// One try at taking back a device that came back under a port's name, on a
// thread of its own so the GUI thread never waits on it: the device is
// opened, both queues are discarded and the line is set up, as an open of
// the port does. Connecting to a network port may take seconds; Cancel ends
// that at once for whoever waits, and the thread, whose waits end within a
// few milliseconds of it, then lets go of what it opened.
#include "serial/backend/SerialBackend.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace serial {

class ReconnectAttempt {
public:
    // Sets an opened device up; throws EComPort when it cannot.
    using SetUp = std::function<void(backend::Device& device)>;

    // Starts at once. `finished` is called on the attempt's thread when it
    // is over, whatever came of it.
    ReconnectAttempt(QString name, SetUp setUp, std::function<void()> finished);
    // Cancels and waits for the thread, which ends within one short wait.
    ~ReconnectAttempt();
    ReconnectAttempt(const ReconnectAttempt&) = delete;
    ReconnectAttempt& operator=(const ReconnectAttempt&) = delete;

    void Cancel() { thread_.request_stop(); }
    // The device, set up, once finished; nothing when the attempt failed or
    // was cancelled (or before it has finished).
    std::unique_ptr<backend::Device> Take();

private:
    void Run(const std::stop_token& stop, const QString& name, const SetUp& setUp);

    std::mutex mutex_;
    std::unique_ptr<backend::Device> device_;  // under mutex_
    std::jthread thread_;                      // last: it goes first
};

}  // namespace serial
