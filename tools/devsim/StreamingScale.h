#pragma once
// A scale that streams its weight on a line of its own, frame after frame,
// and what a receiver set to some other line reads of it. Not thread-safe:
// its owner (a pty personality, the far end of scale://) serialises calls.
// Every call takes the time, so tests can drive it without a clock.
#include "tools/devsim/Line.h"
#include "tools/devsim/Uart.h"
#include "tools/devsim/WeightFrames.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace devsim {

struct StreamingScaleOptions {
    Line line {9600, 8, 'N', 1};  // the scale's own
    FrameFormat format = FrameFormat::CommaStatus;
    bool checksum = false;    // status-word frames
    int badChecksumEvery = 0; // k > 0: every k-th frame's checksum does not match
    double framesPerSecond = 10;
    int decimals = 2;
    QByteArray unit = "kg";
    long long weight = 0;     // counts on the scale at the start
    long long tare = 0;       // counts; the scale shows net when it is not 0
    long long capacity = 999999;  // beyond it, either way, the scale is out of range
    int settleMs = 1500;      // motion after a load is placed
};

class StreamingScale {
public:
    using Clock = std::chrono::steady_clock;

    explicit StreamingScale(StreamingScaleOptions options);

    // Starts the weight towards `counts` (gross): in motion until it settles.
    void PlaceLoad(long long counts, Clock::time_point now);
    // What the scale shows at `now`.
    Weighing Shown(Clock::time_point now) const;

    // A receiver set to `receiver` listens from `now` on. The first call
    // starts the stream; a later one restarts the receiver, which then hunts
    // for a start bit wherever the line is, as a real one would.
    void Listen(const Line& receiver, Clock::time_point now);
    bool Listening() const { return receiver_.has_value(); }
    // The characters the receiver has completed by `now`.
    std::vector<uart::Received> TakeDue(Clock::time_point now);
    // When TakeDue may next have something (`now` at the latest plus one
    // character at either rate while a character is on its way).
    Clock::time_point NextDue(Clock::time_point now) const;

private:
    void Advance(Clock::time_point now);
    Clock::time_point TimeOfBit(std::int64_t bit) const;
    std::int64_t BitOfFrame(long long frame) const;

    StreamingScaleOptions options_;
    std::optional<Line> receiver_;
    Clock::time_point start_;     // of the first bit cell
    std::int64_t bitsDone_ = 0;   // cells the line has carried since start_
    long long frame_ = 0;         // the next frame due, by the schedule
    long long sent_ = 0;          // frames put on the line
    uart::Bits waiting_;          // a frame's bits not yet on the line
    std::size_t waitingAt_ = 0;
    uart::Bits line_;             // carried since the receiver's resume point
    std::int64_t resume_ = 0;     // the receiver's position in line_, in ticks
    // The load: from `from` at `placed` towards `target`.
    long long from_ = 0;
    long long target_ = 0;
    std::optional<Clock::time_point> placed_;
};

}  // namespace devsim
