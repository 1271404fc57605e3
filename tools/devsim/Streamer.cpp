// Devices that send on their own once the program listens: the streamer and
// the device that vanishes mid-transfer.
#include "tools/devsim/Device.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace devsim {

namespace {

using Clock = std::chrono::steady_clock;

// Unpaced sending keeps about this much queued, so a huge total never sits
// in memory at once.
constexpr long long kBurst = 64 * 1024;
// The pty counts bytes only once they reach the slave's line discipline:
// its queue must stay empty this long before the program has them all.
constexpr auto kSettle = std::chrono::milliseconds(20);
constexpr auto kDrainLimit = std::chrono::seconds(2);

class Streamer final : public Personality {
public:
    Streamer(QByteArray pattern, long long total, int bytesPerSecond, bool vanishAtEnd)
        : pattern_(std::move(pattern))
        , total_(pattern_.isEmpty() ? 0 : total)
        , bytesPerSecond_(bytesPerSecond)
        , vanishAtEnd_(vanishAtEnd) {}

    void OnTick(Device& device) override
    {
        const auto now = Clock::now();
        if (!started_) {
            if (device.CurrentLine().baud == kIdleBaud)
                return;
            started_ = true;
            start_ = now;
        }
        if (total_ < 0 || sent_ < total_) {
            SendDue(device, now);
            lastQueued_ = now;
        } else if (vanishAtEnd_) {
            VanishWhenRead(device, now);
        }
    }

private:
    void SendDue(Device& device, Clock::time_point now)
    {
        long long count;
        long long room;
        if (bytesPerSecond_ > 0) {
            const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count();
            count = elapsedMs * bytesPerSecond_ / 1000 - sent_;
            room = kMostUnread - device.Unread();
        } else {
            count = kBurst - device.Unread();
            room = count;
        }
        if (total_ >= 0)
            count = std::min(count, total_ - sent_);
        if (count <= 0)
            return;
        // The bytes past the room are the ones overrun: skipped, not made.
        const long long kept = std::clamp(room, 0LL, count);
        QByteArray bytes;
        bytes.reserve(kept);
        for (long long i = 0; i < kept; ++i)
            bytes += pattern_.at((sent_ + i) % pattern_.size());
        if (!bytes.isEmpty())
            device.Send(bytes);
        sent_ += count;
    }

    void VanishWhenRead(Device& device, Clock::time_point now)
    {
        if (device.Unread() > 0)
            emptySince_.reset();
        else if (!emptySince_)
            emptySince_ = now;
        if ((emptySince_ && now - *emptySince_ >= kSettle) || now - lastQueued_ >= kDrainLimit)
            device.Vanish();
    }

    QByteArray pattern_;
    long long total_;
    int bytesPerSecond_;
    bool vanishAtEnd_;
    bool started_ = false;
    long long sent_ = 0;
    Clock::time_point start_;
    Clock::time_point lastQueued_;
    std::optional<Clock::time_point> emptySince_;
};

}  // namespace

std::unique_ptr<Personality> MakeStreamer(QByteArray pattern, long long total, int bytesPerSecond)
{
    return std::make_unique<Streamer>(std::move(pattern), total, bytesPerSecond, false);
}

std::unique_ptr<Personality> MakeVanishing(QByteArray pattern, long long beforeVanish)
{
    return std::make_unique<Streamer>(std::move(pattern), beforeVanish, 0, true);
}

}  // namespace devsim
