/*
 * Connects a port's received chunks to a decoder and passes the readings to a listener, all inside
 * the port's receive callback.
 */
#include "weights/PortReadings.h"

#include "serial/ComPort.h"

namespace weights {

void FeedChunk(WeightDecoder& decoder, const serial::ReceivedChunk& chunk, std::vector<Reading>& out)
{
    const QByteArrayView bytes(chunk.bytes);
    for (std::size_t i = 0; i < chunk.pieces.size(); ++i) {
        const qsizetype begin = chunk.pieces[i].offset;
        // A piece ends where the next begins, and the last one at the end of the chunk.
        const qsizetype end = i + 1 < chunk.pieces.size() ? chunk.pieces[i + 1].offset : bytes.size();
        decoder.Feed(bytes.sliced(begin, end - begin), chunk.pieces[i].arrival, out);
    }
}

PortReadings::PortReadings(serial::TComPort& port, Listener listener, std::optional<FormatId> pinned)
    : port_(port), decoder_(pinned), listener_(std::move(listener))
{
    subscription_ = port_.SubscribeReceived([this](const serial::ReceivedChunk& chunk) {
        if (chunk.bytes.isEmpty())
            return;
        // The listener gets this vector by reference and must copy what it wants to keep beyond
        // the next chunk.
        readings_.clear();
        FeedChunk(decoder_, chunk, readings_);
        listener_(readings_);
    });
}

PortReadings::~PortReadings()
{
    // The subscribed lambda holds this, so it has to go before the members do.
    port_.UnsubscribeReceived(subscription_);
}

}  // namespace weights
