#pragma once
// Turns the received byte stream into readings. Frames may arrive split over
// any number of feeds or several in one; each reading carries the arrival
// time of its first byte. The format is recognised from the first frames
// unless one is pinned. Memory stays bounded whatever arrives.
#include "weights/Reading.h"

#include <QByteArrayView>
#include <QDateTime>
#include <memory>
#include <optional>
#include <vector>

namespace weights {

// A short name for people: "Status-word frame", "Comma status line",
// "Balance reply", "Plain number line".
QString FormatName(FormatId format);

struct DecoderCounts {
    quint64 readings = 0;
    quint64 badChecksum = 0;   // a frame whose checksum did not match
    quint64 badStructure = 0;  // a frame that did not read as its format, one a STX broke off among them
    quint64 overlong = 0;      // runs of bytes that went past the longest frame without an end, dropped
    quint64 unrecognised = 0;  // frames that fit no format while it was being recognised
    bool operator==(const DecoderCounts&) const = default;
};

class WeightDecoder {
public:
    explicit WeightDecoder(std::optional<FormatId> pinned = std::nullopt);
    ~WeightDecoder();
    WeightDecoder(WeightDecoder&&) noexcept;
    WeightDecoder& operator=(WeightDecoder&&) noexcept;

    // Bytes that arrived together at `arrival`; the readings they complete
    // are appended to `out` in order.
    void Feed(QByteArrayView bytes, const QDateTime& arrival, std::vector<Reading>& out);

    // The pinned format, or the one recognised so far.
    std::optional<FormatId> Format() const;
    const DecoderCounts& Counts() const;
    // Forgets any partial frame, the recognised format and the counts; a
    // pinned format stays pinned.
    void Reset();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace weights
