/*
 * Opens and sets up a named device on a worker thread and keeps the result under a mutex until the
 * owner takes it; a failed or cancelled try leaves nothing to take.
 */
#include "serial/ReconnectAttempt.h"

#include "serial/PortNames.h"
#include "serial/backend/Cancellation.h"

#include <exception>

namespace serial {

ReconnectAttempt::ReconnectAttempt(QString name, SetUp setUp, std::function<void()> finished)
{
    thread_ = std::jthread([this, name = std::move(name), setUp = std::move(setUp),
                            finished = std::move(finished)](std::stop_token stop) {
        Run(stop, name, setUp);
        // Runs after Run has returned, so the device is already stored and the mutex free when the
        // callback calls Take.
        finished();
    });
}

ReconnectAttempt::~ReconnectAttempt() = default;

std::unique_ptr<backend::Device> ReconnectAttempt::Take()
{
    std::lock_guard lock(mutex_);
    return std::move(device_);
}

void ReconnectAttempt::Run(const std::stop_token& stop, const QString& name, const SetUp& setUp)
{
    const backend::CancelScope scope(stop);
    std::unique_ptr<backend::Device> device;
    try {
        backend::Error error;
        device = OpenNamedDevice(name, &error);
        if (!device || stop.stop_requested())
            return;  // there but not ours yet (held, not ready), or no longer wanted
        setUp(*device);
    } catch (const std::exception&) {
        return;  // the next look tries again
    }
    // A stop during the set-up ends here, and the local pointer destroys the device.
    if (stop.stop_requested())
        return;
    std::lock_guard lock(mutex_);
    device_ = std::move(device);
}

}  // namespace serial
