#pragma once
// Cuts the received byte stream into frames, whatever the format: a frame
// ends at LF, ETX or CR (with the LF after it, or, for a status-word frame,
// the checksum byte after it); STX always begins a new one. A frame may come
// over any number of feeds; what is kept between feeds is at most one
// frame's bytes.
#include <QByteArrayView>
#include <QDateTime>
#include <array>

namespace weights {

inline constexpr char kStx = 0x02;
inline constexpr char kEtx = 0x03;
inline constexpr char kLf = '\n';
inline constexpr char kCr = '\r';

// A frame up to and with its end byte is at most this long: more than any
// known format's (the longest, a balance reply with a long unit, is about 25
// bytes) with room for padding some scales add. The LF or checksum after a
// CR comes on top.
inline constexpr qsizetype kMaxFrameBytes = 64;

// STX, three status bytes, six digits, optionally six of tare, CR.
bool HasStatusWordShape(QByteArrayView frameToCr);
// The byte that makes the low seven bits of the frame's sum zero.
char StatusWordChecksum(QByteArrayView frameToCr);

class FrameSink {
public:
    // `frame` is valid during the call only. A frame that STX broke off has
    // no end byte.
    virtual void Frame(QByteArrayView frame, const QDateTime& firstByte) = 0;
    // Bytes ran past kMaxFrameBytes without an end; they are dropped up to
    // the next end or STX.
    virtual void Overlong() = 0;

protected:
    ~FrameSink() = default;
};

class FrameSplitter {
public:
    void Split(QByteArrayView bytes, const QDateTime& arrival, FrameSink& sink);
    // Forgets the unfinished frame and what was learnt of the stream.
    void Reset() { *this = FrameSplitter(); }

private:
    enum class Learnt { Unknown, Yes, No };

    // At a CR: whether the frame's next byte belongs to it without waiting.
    bool EndsAtCr(QByteArrayView frameToCr) const;
    // Whether `next` after the CR belongs to the frame; learns from it.
    bool TakesTrailer(QByteArrayView frameToCr, char next);
    void Hold(QByteArrayView bytes, const QDateTime& arrival);
    QByteArrayView Held() const { return {held_.data(), heldSize_}; }

    std::array<char, kMaxFrameBytes + 1> held_{};
    qsizetype heldSize_ = 0;
    QDateTime heldArrival_;
    bool awaitingTrailer_ = false;  // the held frame ended at a CR
    bool discarding_ = false;       // inside a run that grew past the limit
    Learnt checksums_ = Learnt::Unknown;  // status-word frames carry a checksum
    bool crAlone_ = false;          // this stream ends lines at a bare CR
};

}  // namespace weights
