#include "probes/ListenEvidence.h"

#include <algorithm>

namespace probes {

namespace {

// What a scale sends in this many bytes holds a frame at the right setting;
// garbage of another rate or format holds none.
constexpr qsizetype kGarbageBytes = 200;
// Bytes no frame holds (below), as read or with the top bit dropped: a
// frame has at most one, its checksum, in a dozen bytes or more; garbage of
// another rate has one in five or more. This many of them, at more than one
// byte in six, tell a wrong rate long before kGarbageBytes.
constexpr qsizetype kForeignEvidence = 12;
constexpr qsizetype kForeignShare = 6;
// Frames in step that fail to read both as read and with the top bit
// dropped, and so tell a wrong rate: a format is recognised in fewer.
constexpr quint64 kMisreadFrames = 3;
// Silence on the line that lets a receiver fall into step: three
// characters, and at least this long, for a reader woken late.
constexpr qint64 kPauseMs = 20;
// The longest frame, in characters: a frame that begins after a pause ends
// within this many character times.
constexpr qint64 kLongestFrame = 65;

// Frames failed, or bytes read without a reading (a first frame cut short
// and two whole ones), that end a draw.
constexpr quint64 kOutOfStepFrames = 2;
constexpr qsizetype kOutOfStepBytes = 80;
// Bytes no frame holds that end a draw: frames in step hold one at most,
// a checksum, before the first of them reads; out of step, one byte in
// three or so is one. Fewer do with a framing error beside them.
constexpr qsizetype kOutOfStepForeign = 3;
constexpr qsizetype kOutOfStepForeignFramed = 2;
// Parity errors without a framing error that tell a wrong parity read in
// step: out of step, a framing error comes well within them.
constexpr quint64 kWrongParityErrors = 6;

// How long after a pause a frame's end must have come: the longest frame
// at `baud`, and a margin for a reader that is late.
qint64 FrameEndWaitMs(int baud) { return kLongestFrame * 10 * 1000 / std::max(baud, 1) + 100; }

}  // namespace

quint64 LineErrorTotal(const serial::backend::LineErrorCounters& errors)
{
    return errors.frame + errors.parity + errors.overrun;
}

bool FrameBoundary(char byte)
{
    const auto low = static_cast<unsigned char>(byte) & 0x7F;
    return low == 0x02 || low == 0x03 || low == '\n' || low == '\r';
}

bool ForeignToFrames(char byte)
{
    const auto low = static_cast<unsigned char>(byte) & 0x7F;
    return (low < 0x20 || low == 0x7F) && low != 0x02 && low != 0x03 && low != '\t' && low != '\n' && low != '\r';
}

bool HoldsALoneBit(char byte)
{
    // The start bit (a 0), then the eight data bits, first bit first.
    const unsigned bits = static_cast<unsigned>(static_cast<unsigned char>(byte)) << 1;
    for (int i = 1; i < 8; ++i) {
        const unsigned bit = (bits >> i) & 1u;
        if (bit != ((bits >> (i - 1)) & 1u) && bit != ((bits >> (i + 1)) & 1u))
            return true;
    }
    return false;
}

GarbageEvidence::GarbageEvidence(int baud)
    : frameEndWaitMs_(FrameEndWaitMs(baud)), pauseMs_(std::max<qint64>(kPauseMs, 3 * 10 * 1000 / std::max(baud, 1)))
{
    sinceBytes_.start();
}

bool GarbageEvidence::Take(QByteArrayView bytes, quint64 failedFrames)
{
    total_ += bytes.size();
    if (!inStep_ && sinceBytes_.elapsed() >= pauseMs_) {
        inStep_ = true;
        sinceStep_.start();
        failedBefore_ = failedFrames;
    }
    sinceBytes_.restart();
    if (inStep_) {
        stepTotal_ += bytes.size();
        foreign_ += std::count_if(bytes.begin(), bytes.end(), ForeignToFrames);
        boundary_ = boundary_ || std::any_of(bytes.begin(), bytes.end(), FrameBoundary);
    }
    if (total_ >= kGarbageBytes)
        return true;
    return inStep_ && ((foreign_ >= kForeignEvidence && foreign_ * kForeignShare > stepTotal_) ||
                       failedFrames - failedBefore_ >= kMisreadFrames ||
                       (!boundary_ && sinceStep_.elapsed() >= frameEndWaitMs_));
}

bool SlowerSenderEvidence::Take(QByteArrayView bytes)
{
    loneBit_ = loneBit_ || std::any_of(bytes.begin(), bytes.end(), HoldsALoneBit);
    withoutLoneBit_ += bytes.size();
    return !loneBit_ && withoutLoneBit_ >= kSlowerSenderBytes;
}

void DrawEvidence::Arm(const serial::backend::LineErrorCounters& errors)
{
    armed_ = errors;
    bytes_ = 0;
    foreign_ = 0;
    boundaryPending_.reset();
    errorsAtBoundary_.reset();
}

void DrawEvidence::Take(QByteArrayView bytes, const serial::backend::LineErrorCounters& errors)
{
    if (!errorsAtBoundary_ && !bytes.isEmpty()) {
        // A boundary counts once a frame's bytes follow it: the end of the
        // frame a draw began in is no frame's start.
        const auto last = std::find_if(bytes.rbegin(), bytes.rend(), FrameBoundary);
        if (last == bytes.rend())
            errorsAtBoundary_ = boundaryPending_;
        else if (last == bytes.rbegin())
            boundaryPending_ = LineErrorTotal(errors);
        else
            errorsAtBoundary_ = LineErrorTotal(errors);
    }
    bytes_ += bytes.size();
    foreign_ += std::count_if(bytes.begin(), bytes.end(), ForeignToFrames);
}

std::optional<quint64> DrawEvidence::ErrorsSinceBoundary(const serial::backend::LineErrorCounters& errors) const
{
    if (!errorsAtBoundary_)
        return std::nullopt;
    return LineErrorTotal(errors) - *errorsAtBoundary_;
}

bool DrawEvidence::OutOfStep(quint64 failedFrames, const serial::backend::LineErrorCounters& errors) const
{
    const bool framed = errors.frame != armed_.frame;
    const bool parityAlone = errors.parity != armed_.parity && !framed;
    return failedFrames >= kOutOfStepFrames || bytes_ >= kOutOfStepBytes ||
           (!parityAlone && (foreign_ >= kOutOfStepForeign || (framed && foreign_ >= kOutOfStepForeignFramed)));
}

bool DrawEvidence::WrongParity(const serial::backend::LineErrorCounters& errors) const
{
    return errors.frame == armed_.frame && errors.parity - armed_.parity >= kWrongParityErrors;
}

}  // namespace probes
