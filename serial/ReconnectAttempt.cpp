#include "serial/ReconnectAttempt.h"

#include "serial/ComPort.h"
#include "serial/PortNames.h"
#include "serial/backend/Cancellation.h"

namespace serial {

ReconnectAttempt::ReconnectAttempt(QString name, SetUp setUp, std::function<void()> finished)
{
    thread_ = std::jthread([this, name = std::move(name), setUp = std::move(setUp),
                            finished = std::move(finished)](std::stop_token stop) {
        Run(stop, name, setUp);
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
    int error = 0;
    auto device = OpenNamedDevice(name, &error);
    if (!device || stop.stop_requested())
        return;  // there but not ours yet (held, not ready), or no longer wanted
    try {
        setUp(*device);
    } catch (const EComPort&) {
        return;
    }
    if (stop.stop_requested())
        return;
    std::lock_guard lock(mutex_);
    device_ = std::move(device);
}

}  // namespace serial
