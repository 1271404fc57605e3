#pragma once
// What the bytes read at one setting tell the listening search: that frames
// cannot be coming at it, that the sender is slower, or that the receiver,
// set inside a stream without pauses, has fallen out of step with the
// characters and should be set anew.
#include "serial/backend/SerialBackend.h"

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QtGlobal>
#include <optional>

namespace probes {

// Framing, parity and overrun errors together.
quint64 LineErrorTotal(const serial::backend::LineErrorCounters& errors);

// Whether `byte`, as read or with the top bit dropped, can end or open a frame.
bool FrameBoundary(char byte);

// Whether no frame of a streaming scale holds `byte` but for a checksum: its
// low seven bits are not printable and not STX, ETX, TAB, LF or CR.
bool ForeignToFrames(char byte);

// Whether the bits read after a character's start bit hold a bit alone
// between two of the other value. A sender at half the reader's rate or
// slower holds every level for two of the reader's bits or more, so no
// character it sends reads so; every frame a scale sends has one in its CR.
bool HoldsALoneBit(char byte);

// What the bytes read at a setting tell against frames coming at it, once
// the line has paused (a receiver set anew inside a stream is out of step
// with its characters until then, whatever the setting): bytes no frame
// holds, too many of them; frames that fit no format, read either way; or no
// frame's end a frame's time after the pause (a slower setting reads a byte
// or two of each frame). A stream without pauses is judged by its size alone.
class GarbageEvidence {
public:
    explicit GarbageEvidence(int baud);

    // Takes the next bytes read and how many frames failed so far; true
    // once they cannot be frames.
    bool Take(QByteArrayView bytes, quint64 failedFrames);
    // The receiver was set anew: a pause counts from here, not from bytes
    // read before.
    void Rearmed() { sinceBytes_.restart(); }
    // A frame's end or start came in step.
    bool Boundary() const { return boundary_; }
    // The line paused since listening began.
    bool InStep() const { return inStep_; }

private:
    const qint64 frameEndWaitMs_;
    const qint64 pauseMs_;
    QElapsedTimer sinceBytes_;
    QElapsedTimer sinceStep_;
    bool inStep_ = false;
    quint64 failedBefore_ = 0;
    qsizetype total_ = 0;
    qsizetype stepTotal_ = 0;
    qsizetype foreign_ = 0;
    bool boundary_ = false;
};

// Bytes enough that a sender at this rate shows a lone bit: two frames of a
// usual length, so a CR is among them (read out of step, nearly every
// character holds one).
inline constexpr qsizetype kSlowerSenderBytes = 40;

// Whether bytes read at a setting come from a sender at half its rate or
// slower: that many without a lone bit. Such a rate is wrong whether the
// line pauses or not.
class SlowerSenderEvidence {
public:
    bool Take(QByteArrayView bytes);

private:
    qsizetype withoutLoneBit_ = 0;
    bool loneBit_ = false;
};

// One draw of the receiver's step in a stream without pauses: what was read
// since the port was last set. A receiver that starts inside a character
// may stay out of step with the characters for as long as the stream lasts;
// set anew at another point, it may fall into step.
class DrawEvidence {
public:
    // Starts a draw; `errors` are the port's counts now.
    void Arm(const serial::backend::LineErrorCounters& errors);
    // Takes the next bytes read and the port's counts after them.
    void Take(QByteArrayView bytes, const serial::backend::LineErrorCounters& errors);
    // Line errors since the first frame boundary that frame bytes followed:
    // over a whole frame read after it, if one came.
    std::optional<quint64> ErrorsSinceBoundary(const serial::backend::LineErrorCounters& errors) const;
    // No reading, and frames failed, bytes enough for frames, or bytes no
    // frame holds: out of step, or the setting is wrong. Parity errors
    // alone do not count: they may be a wrong parity read in step.
    bool OutOfStep(quint64 failedFrames, const serial::backend::LineErrorCounters& errors) const;
    // Parity errors and not one framing error: in step at a wrong parity
    // (out of step, the stop bit falls on a space as often).
    bool WrongParity(const serial::backend::LineErrorCounters& errors) const;

private:
    serial::backend::LineErrorCounters armed_;
    qsizetype bytes_ = 0;
    qsizetype foreign_ = 0;
    std::optional<quint64> boundaryPending_;
    std::optional<quint64> errorsAtBoundary_;
};

}  // namespace probes
