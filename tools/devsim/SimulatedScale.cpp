/*
 * Joins a streaming scale to a serial port backend. Listen hands the scale the port's line
 * settings, TakeDue and NextDue pass on its characters and timing, and Hear stores what the port
 * writes. One mutex guards both the scale and the stored bytes, so a test can place loads and read
 * those bytes while another thread runs the port.
 */
#include "tools/devsim/SimulatedScale.h"

namespace devsim {

namespace {

using serial::backend::LineSettings;
using serial::backend::Parity;
using serial::backend::StopBits;

// The receiver as the port set it; one and a half stop bits check as
// one, since a receiver samples the first stop bit only.
Line ReceiverOf(const LineSettings& s)
{
    char parity = 'N';
    switch (s.parity) {
    case Parity::Odd: parity = 'O'; break;
    case Parity::Even: parity = 'E'; break;
    case Parity::Mark: parity = 'M'; break;
    case Parity::Space: parity = 'S'; break;
    case Parity::None: break;
    }
    return {s.baud, s.dataBits, parity, s.stopBits == StopBits::Two ? 2 : 1};
}

}  // namespace

std::shared_ptr<SimulatedScale> SimulatedScale::Attach(const std::string& name, StreamingScaleOptions options)
{
    auto scale = std::make_shared<SimulatedScale>(std::move(options));
    serial::backend::AttachScale(name, scale);
    return scale;
}

SimulatedScale::SimulatedScale(StreamingScaleOptions options) : scale_(std::move(options)) {}

void SimulatedScale::PlaceLoad(long long counts)
{
    std::lock_guard lock(mutex_);
    // The clock is read once the lock is held, so a wait for the mutex cannot leave the load with
    // a stale time.
    scale_.PlaceLoad(counts, Clock::now());
}

QByteArray SimulatedScale::Heard() const
{
    std::lock_guard lock(mutex_);
    return heard_;
}

void SimulatedScale::Listen(const LineSettings& settings, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    scale_.Listen(ReceiverOf(settings), now);
}

std::vector<serial::backend::ReceivedCharacter> SimulatedScale::TakeDue(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    std::vector<serial::backend::ReceivedCharacter> out;
    // The error flags travel with each value, so the port can tell damaged characters from intact
    // ones.
    for (const uart::Received& c : scale_.TakeDue(now))
        out.push_back({c.value, c.framingError, c.parityError});
    return out;
}

StreamingScale::Clock::time_point SimulatedScale::NextDue(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    return scale_.NextDue(now);
}

void SimulatedScale::Hear(std::string_view written)
{
    std::lock_guard lock(mutex_);
    // The explicit length keeps zero bytes and needs no terminator.
    heard_.append(written.data(), qsizetype(written.size()));
}

}  // namespace devsim
