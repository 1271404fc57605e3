#pragma once
// The far end of scale://NAME: a streaming scale on a line of its own
// settings, which a test attaches, loads and listens to. Whatever the port
// writes is kept, so a test can tell that nothing was.
#include "serial/backend/ScaleDevice.h"
#include "tools/devsim/StreamingScale.h"

#include <QByteArray>
#include <memory>
#include <mutex>
#include <string>

namespace devsim {

class SimulatedScale final : public serial::backend::ScaleFarEnd {
public:
    // A scale behind scale://`name` for as long as the returned pointer (or
    // a port opened on it) lives.
    static std::shared_ptr<SimulatedScale> Attach(const std::string& name, StreamingScaleOptions options);

    explicit SimulatedScale(StreamingScaleOptions options);

    // Places a load of `counts` (gross) now; the weight moves, then settles.
    void PlaceLoad(long long counts);
    // Every byte the port has written, in order.
    QByteArray Heard() const;

    void Listen(const serial::backend::LineSettings& settings, Clock::time_point now) override;
    std::vector<serial::backend::ReceivedCharacter> TakeDue(Clock::time_point now) override;
    Clock::time_point NextDue(Clock::time_point now) override;
    void Hear(std::string_view written) override;

private:
    mutable std::mutex mutex_;
    StreamingScale scale_;
    QByteArray heard_;
};

}  // namespace devsim
