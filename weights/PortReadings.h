#pragma once
// Readings from a port's received data: every chunk its receive handler
// reads goes through a decoder, each piece with the time it came, so a frame
// split over two reads is decoded once and stamped with its first byte's.
#include "serial/ReceivedChunk.h"
#include "weights/WeightDecoder.h"

#include <functional>

namespace serial {
class TComPort;
}

namespace weights {

// Feeds the chunk's pieces one by one with their arrival times.
void FeedChunk(WeightDecoder& decoder, const serial::ReceivedChunk& chunk, std::vector<Reading>& out);

// Subscribed to the port from construction to destruction; must not outlive it.
class PortReadings {
public:
    // Called after each chunk with bytes, with the readings it completed
    // (none, when it only added to a frame or to the decoder's counts).
    using Listener = std::function<void(const std::vector<Reading>& readings)>;

    PortReadings(serial::TComPort& port, Listener listener, std::optional<FormatId> pinned = std::nullopt);
    ~PortReadings();
    PortReadings(const PortReadings&) = delete;
    PortReadings& operator=(const PortReadings&) = delete;

    // To read its format and counts, reset it or replace it by one pinned.
    WeightDecoder& Decoder() { return decoder_; }

private:
    serial::TComPort& port_;
    WeightDecoder decoder_;
    Listener listener_;
    std::vector<Reading> readings_;  // reused from chunk to chunk
    int subscription_ = 0;
};

}  // namespace weights
