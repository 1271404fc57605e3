// The streaming scale on a pty: the line the program set is the receiver.
#include "tools/devsim/Device.h"

namespace devsim {

namespace {

using Clock = std::chrono::steady_clock;

class StreamingScalePersonality final : public Personality {
public:
    StreamingScalePersonality(StreamingScaleOptions options, std::vector<long long> loads, int loadEveryMs)
        : scale_(std::move(options)), loads_(std::move(loads)), loadEvery_(loadEveryMs) {}

    void OnTick(Device& device) override
    {
        const Line line = device.CurrentLine();
        const auto now = Clock::now();
        if (!scale_.Listening()) {
            if (line.baud == kIdleBaud || line.baud <= 0)
                return;
            nextLoad_ = now + loadEvery_;
        }
        if (!scale_.Listening() || line != listening_) {
            if (line.baud <= 0)
                return;
            scale_.Listen(line, now);
            listening_ = line;
        }
        if (!loads_.empty() && now >= nextLoad_) {
            scale_.PlaceLoad(loads_[nextIndex_++ % loads_.size()], now);
            nextLoad_ += loadEvery_;
        }
        QByteArray bytes;
        for (const uart::Received& c : scale_.TakeDue(now))
            bytes += char(c.value);
        if (!bytes.isEmpty() && device.Unread() < kMostUnread)
            device.Send(bytes);
    }

private:
    StreamingScale scale_;
    std::vector<long long> loads_;
    std::chrono::milliseconds loadEvery_;
    std::size_t nextIndex_ = 0;
    Clock::time_point nextLoad_;
    Line listening_;
};

}  // namespace

std::unique_ptr<Personality> MakeStreamingScale(StreamingScaleOptions options, std::vector<long long> loads,
                                                int loadEveryMs)
{
    return std::make_unique<StreamingScalePersonality>(std::move(options), std::move(loads), loadEveryMs);
}

}  // namespace devsim
