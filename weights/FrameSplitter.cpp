/*
 * Cuts fed bytes into frames and hands each one to a sink. Split looks for the next boundary byte,
 * then either emits the frame as a view into the feed or, when it began in an earlier feed,
 * completes it in held_ first. What follows a CR is not known at the start, so TakesTrailer learns
 * it from the stream and EndsAtCr uses what was learnt. A run that grows too long is reported once
 * and then skipped up to the next boundary.
 */
#include "weights/FrameSplitter.h"

#include <cstring>

namespace weights {

namespace {

// Built at compile time and indexed through unsigned char, because a plain char may be signed and
// bytes from 0x80 up would give a negative index.
constexpr std::array<bool, 256> kBoundaries = [] {
    std::array<bool, 256> table{};
    for (const char c : {kStx, kEtx, kLf, kCr})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

bool IsEnd(char c)
{
    return c == kCr || c == kLf || c == kEtx;
}

qsizetype FindBoundary(const char* p, qsizetype from, qsizetype n)
{
    while (from < n && !kBoundaries[static_cast<unsigned char>(p[from])])
        ++from;
    return from;
}

}  // namespace

// The two sizes are 1 + 3 + 6 + 1 = 11 without tare and 17 with it. Digits are compared with all
// eight bits, unlike the status bytes.
bool HasStatusWordShape(QByteArrayView frame)
{
    if (frame.size() != 11 && frame.size() != 17)
        return false;
    if (frame.front() != kStx || frame.back() != kCr)
        return false;
    for (qsizetype i = 1; i < 4; ++i) {
        // The top bit may be parity.
        const int c = frame[i] & 0x7F;
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    for (qsizetype i = 4; i < frame.size() - 1; ++i)
        if (!(frame[i] == ' ' || (frame[i] >= '0' && frame[i] <= '9')))
            return false;
    return true;
}

char StatusWordChecksum(QByteArrayView frame)
{
    unsigned sum = 0;
    for (const char c : frame)
        sum += static_cast<unsigned char>(c) & 0x7F;
    // A sum with low bits 0x05 gives 0x7B. When the low bits are already zero, the outer mask
    // turns 0x80 into 0.
    return char((0x80 - (sum & 0x7F)) & 0x7F);
}

// Status-word frames and other lines are learnt separately. While nothing is known the answer is
// false, which makes Split look at the next byte.
bool FrameSplitter::EndsAtCr(QByteArrayView frame) const
{
    return HasStatusWordShape(frame) ? checksums_ == Learnt::No : crAlone_;
}

bool FrameSplitter::TakesTrailer(QByteArrayView frame, char next)
{
    if (!HasStatusWordShape(frame)) {
        if (next == kLf)
            return true;
        // Stays set until Reset: later lines are emitted at their CR without waiting. Should an LF
        // follow one after all, Split skips it as a byte that only ends a line.
        crAlone_ = true;
        return false;
    }
    if (checksums_ == Learnt::Yes)
        return true;
    // Unknown: a STX right after the CR is the next frame, unless it is the
    // very byte the checksum would be (one frame in 128).
    const bool verifies = (next & 0x7F) == StatusWordChecksum(frame);
    // An STX is left for the next frame in both cases. If it also equals the checksum it proves
    // nothing, so checksums_ stays Unknown and a later frame decides.
    if (next == kStx) {
        if (!verifies)
            checksums_ = Learnt::No;
        return false;
    }
    // Another byte is taken even if it does not match, so that the parser can report the bad
    // checksum, but only a match settles that the stream carries checksums.
    if (verifies)
        checksums_ = Learnt::Yes;
    return true;
}

// The caller must have checked the length: held_ has room for kMaxFrameBytes and one trailer byte,
// and nothing is tested here. Only the first piece sets the arrival time, so a frame keeps that of
// its first byte.
void FrameSplitter::Hold(QByteArrayView bytes, const QDateTime& arrival)
{
    if (heldSize_ == 0)
        heldArrival_ = arrival;
    std::memcpy(held_.data() + heldSize_, bytes.data(), size_t(bytes.size()));
    heldSize_ += bytes.size();
}

void FrameSplitter::Split(QByteArrayView bytes, const QDateTime& arrival, FrameSink& sink)
{
    const char* p = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // The last feed stopped right after a CR, so the first byte now decides. If it is not a
        // trailer, i stays put and the byte is handled as the start of the next frame.
        if (awaitingTrailer_) {
            awaitingTrailer_ = false;
            if (TakesTrailer(Held(), p[i]))
                held_[heldSize_++] = p[i++];
            sink.Frame(Held(), heldArrival_);
            heldSize_ = 0;
            continue;
        }
        if (discarding_) {
            i = FindBoundary(p, i, n);
            if (i < n) {
                discarding_ = false;
                // An STX is left in place because it opens the next frame; other boundaries belong
                // to the dropped run.
                if (p[i] != kStx)
                    ++i;
            }
            continue;
        }
        // Bytes that only end lines make no frame.
        if (heldSize_ == 0 && IsEnd(p[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        const bool opensWithStx = heldSize_ == 0 && p[i] == kStx;
        // The search starts behind an opening STX, which would otherwise be found as its own
        // boundary.
        const qsizetype at = FindBoundary(p, opensWithStx ? i + 1 : i, n);
        // The end byte counts, but an STX does not, as it belongs to the next frame. With 60 bytes
        // held, 4 more and a CR make 65 and are too long; 4 more before an STX make 64 and pass.
        const qsizetype length = heldSize_ + (at - start) + (at < n && p[at] != kStx ? 1 : 0);
        if (length > kMaxFrameBytes) {
            sink.Overlong();
            heldSize_ = 0;
            discarding_ = true;
            // Past the STX that opened it, or the discarding would stop there.
            i = opensWithStx ? start + 1 : start;
            continue;
        }
        if (at == n) {
            Hold(bytes.sliced(start), arrival);
            break;
        }
        const char boundary = p[at];
        const bool held = heldSize_ > 0;
        // The reference stays right across the Hold below, which leaves heldArrival_ alone when
        // something is already held.
        const QDateTime& firstByte = held ? heldArrival_ : arrival;
        if (boundary == kStx) {
            // STX broke the frame off.
            if (held || at > start) {
                Hold(bytes.sliced(start, at - start), arrival);
                sink.Frame(Held(), heldArrival_);
                heldSize_ = 0;
            }
            // The STX is not consumed: the next pass finds nothing held and opens a frame with it.
            i = at;
            continue;
        }
        // The frame ends at `at`, inside this feed: emit it in place when
        // nothing is held and nothing may follow.
        const qsizetype next = at + 1;
        QByteArrayView frame = bytes.sliced(start, next - start);
        if (held) {
            Hold(frame, arrival);
            frame = Held();
        }
        if (boundary == kCr && !EndsAtCr(frame)) {
            // No byte is left to judge by, so the frame is kept and the next feed decides.
            if (next == n) {
                if (!held)
                    Hold(frame, arrival);
                awaitingTrailer_ = true;
                break;
            }
            if (TakesTrailer(frame, p[next])) {
                if (held) {
                    held_[heldSize_++] = p[next];
                    frame = Held();
                } else {
                    frame = bytes.sliced(start, next + 1 - start);
                }
                i = next + 1;
            } else {
                i = next;
            }
        } else {
            i = next;
        }
        sink.Frame(frame, firstByte);
        heldSize_ = 0;
    }
}

}  // namespace weights
