#include "tools/devsim/StreamingScale.h"

#include <algorithm>
#include <cmath>

namespace devsim {

namespace {

using std::chrono::microseconds;

microseconds CharacterTime(const Line& line)
{
    const int bits = 1 + line.dataBits + (line.parity != 'N' ? 1 : 0) + line.stopBits;
    return microseconds(std::max<std::int64_t>(1, bits * 1000000LL / line.baud));
}

}  // namespace

StreamingScale::StreamingScale(StreamingScaleOptions options)
    : options_(std::move(options)), from_(options_.weight), target_(options_.weight)
{
}

void StreamingScale::PlaceLoad(long long counts, Clock::time_point now)
{
    // Frames due before now are sent with the weight before the load.
    if (receiver_)
        Advance(now);
    from_ = Shown(now).counts + options_.tare;
    target_ = counts;
    placed_ = now;
}

Weighing StreamingScale::Shown(Clock::time_point now) const
{
    Weighing w;
    w.decimals = options_.decimals;
    w.unit = options_.unit;
    w.tare = options_.tare;
    long long gross = target_;
    const auto settle = std::chrono::milliseconds(options_.settleMs);
    if (placed_ && now - *placed_ < settle) {
        // Falls off towards the target and comes to rest on it.
        const double left = 1.0 - std::chrono::duration<double>(now - *placed_) / settle;
        gross = target_ + std::llround(double(from_ - target_) * left * left);
        w.stable = false;
    }
    w.counts = gross - options_.tare;
    if (w.counts > options_.capacity)
        w.range = WeightRange::Over;
    else if (w.counts < -options_.capacity)
        w.range = WeightRange::Under;
    return w;
}

void StreamingScale::Listen(const Line& receiver, Clock::time_point now)
{
    if (receiver_)
        Advance(now);
    else
        start_ = now;
    receiver_ = receiver;
    line_.clear();
    resume_ = 0;
}

std::vector<uart::Received> StreamingScale::TakeDue(Clock::time_point now)
{
    if (!receiver_)
        return {};
    Advance(now);
    const uart::Reception got = uart::Receive(line_, options_.line.baud, *receiver_, resume_);
    // Only what lies before the receiver's position is done with.
    const std::int64_t cell = 2LL * receiver_->baud;
    const std::int64_t done = std::min<std::int64_t>(got.resume / cell, std::int64_t(line_.size()));
    line_.erase(line_.begin(), line_.begin() + done);
    resume_ = got.resume - done * cell;
    return got.characters;
}

StreamingScale::Clock::time_point StreamingScale::NextDue(Clock::time_point now) const
{
    if (!receiver_)
        return now + std::chrono::seconds(1);
    const microseconds character = std::max(CharacterTime(*receiver_), CharacterTime(options_.line));
    const bool onItsWay = waitingAt_ < waiting_.size() || resume_ < std::int64_t(line_.size()) * 2 * receiver_->baud;
    if (onItsWay)
        return now + character;
    return std::max(now, TimeOfBit(BitOfFrame(frame_))) + character;
}

void StreamingScale::Advance(Clock::time_point now)
{
    const auto elapsed = std::chrono::duration_cast<microseconds>(now - start_).count();
    const std::int64_t due = elapsed * options_.line.baud / 1000000;
    while (bitsDone_ < due) {
        if (waitingAt_ == waiting_.size()) {
            if (BitOfFrame(frame_) > bitsDone_) {
                const std::int64_t idle = std::min(due, BitOfFrame(frame_)) - bitsDone_;
                uart::AppendIdle(line_, idle);
                bitsDone_ += idle;
                continue;
            }
            // A frame that came due while the last was still going out is
            // skipped: the scale sends the weight of now.
            while (BitOfFrame(frame_ + 1) <= bitsDone_)
                ++frame_;
            ++frame_;
            ++sent_;
            FrameOptions frame;
            frame.checksum = options_.checksum;
            frame.badChecksum = options_.badChecksumEvery > 0 && sent_ % options_.badChecksumEvery == 0;
            waiting_.clear();
            waitingAt_ = 0;
            for (const char b : EncodeFrame(options_.format, Shown(TimeOfBit(bitsDone_)), frame))
                uart::AppendCharacter(waiting_, options_.line, static_cast<unsigned char>(b));
        }
        const auto count = std::min<std::int64_t>(due - bitsDone_, std::int64_t(waiting_.size() - waitingAt_));
        line_.insert(line_.end(), waiting_.begin() + std::ptrdiff_t(waitingAt_),
                     waiting_.begin() + std::ptrdiff_t(waitingAt_ + count));
        waitingAt_ += std::size_t(count);
        bitsDone_ += count;
    }
}

StreamingScale::Clock::time_point StreamingScale::TimeOfBit(std::int64_t bit) const
{
    return start_ + microseconds(bit * 1000000 / options_.line.baud);
}

std::int64_t StreamingScale::BitOfFrame(long long frame) const
{
    return std::llround(double(frame) * options_.line.baud / options_.framesPerSecond);
}

}  // namespace devsim
