// Any bytes as a received stream: the first byte pins a format or none and
// picks the sizes of the feeds. Read whole and in those feeds the stream
// gives the same readings and counts; each reading is a frame of the input,
// in order, no longer than the longest frame, with a value or a status of
// its own; the counts add up.
#include "weights/FrameSplitter.h"
#include "weights/WeightDecoder.h"
#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>

using namespace weights;

namespace {

const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

std::optional<FormatId> Pinned(std::uint8_t choice)
{
    switch (choice % 5) {
    case 1: return FormatId::StatusWord;
    case 2: return FormatId::CommaStatus;
    case 3: return FormatId::BalanceReply;
    case 4: return FormatId::PlainNumber;
    default: return std::nullopt;
    }
}

// What a reading holds when it has no value: a status of its own.
bool StatusOnly(const Reading& r)
{
    return r.busy || r.range == Range::Over || r.range == Range::Under;
}

void CheckReadings(const QByteArray& input, const std::vector<Reading>& out, const QList<QDateTime>& feedTimes)
{
    qsizetype from = 0;
    QDateTime last;
    for (const Reading& r : out) {
        fuzz::Require(r.value.has_value() || StatusOnly(r), "a reading has a value or a status of its own");
        fuzz::Require(r.frame.size() <= kMaxFrameBytes + 1, "no frame longer than the longest");
        const qsizetype at = input.indexOf(r.frame, from);
        fuzz::Require(!r.frame.isEmpty() && at >= 0, "frames are the input's bytes, in order, without overlap");
        from = at + r.frame.size();
        if (r.value)
            fuzz::Require(Decimal::Parse(r.value->Text().toLatin1()) == r.value, "a value's text reads back as it");
        fuzz::Require(feedTimes.contains(r.arrival), "a reading arrives at the time of a feed");
        fuzz::Require(!last.isValid() || last <= r.arrival, "arrivals never go back");
        last = r.arrival;
    }
}

void CheckCounts(const DecoderCounts& c, std::size_t readings, qsizetype inputSize)
{
    fuzz::Require(c.readings == readings, "every reading counted once");
    const quint64 frames = c.readings + c.badChecksum + c.badStructure + c.unrecognised;
    fuzz::Require(frames <= quint64(inputSize), "no more frames than bytes");
    fuzz::Require(c.overlong * quint64(kMaxFrameBytes) <= quint64(inputSize), "an overlong run is longer than the longest frame");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t choice = data[0];
    const QByteArray input(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    WeightDecoder whole(Pinned(choice));
    std::vector<Reading> wholeOut;
    whole.Feed(input, kStart, wholeOut);

    // Feeds of 1 to 8 bytes, their sizes cycling through the input's own bytes.
    WeightDecoder pieces(Pinned(choice));
    std::vector<Reading> piecesOut;
    QList<QDateTime> feedTimes;
    qsizetype at = 0;
    for (int k = 0; at < input.size(); ++k) {
        const qsizetype n = std::min<qsizetype>(1 + (choice / 5 + static_cast<std::uint8_t>(input[k % input.size()])) % 8, input.size() - at);
        feedTimes << kStart.addMSecs(k);
        pieces.Feed(QByteArrayView(input).sliced(at, n), feedTimes.back(), piecesOut);
        at += n;
    }

    CheckReadings(input, piecesOut, feedTimes);
    CheckCounts(pieces.Counts(), piecesOut.size(), input.size());
    fuzz::Require(whole.Counts() == pieces.Counts(), "counts alike whole and in pieces");
    fuzz::Require(whole.Format() == pieces.Format(), "format alike whole and in pieces");
    fuzz::Require(wholeOut.size() == piecesOut.size(), "as many readings whole as in pieces");
    for (std::size_t i = 0; i < wholeOut.size(); ++i) {
        fuzz::Require(wholeOut[i].frame == piecesOut[i].frame, "frames alike whole and in pieces");
        fuzz::Require(wholeOut[i].value == piecesOut[i].value && wholeOut[i].unit == piecesOut[i].unit,
                      "values alike whole and in pieces");
    }

    whole.Reset();
    fuzz::Require(whole.Counts() == DecoderCounts{} && whole.Format() == Pinned(choice), "a reset starts afresh");
    return 0;
}
