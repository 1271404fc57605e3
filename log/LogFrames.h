#pragma once
// The log split at line ends: the received bytes one line per frame, a
// frame ending at CR, LF, CR LF or ETX (CR LF is one end also when CR and LF
// came in different reads); a line the program wrote stays a line of its
// own and ends the frame under way. A frame shows with the time of the read
// that holds its first byte; reads with no bytes show nothing.
//
// The frames are found by one pass over the reads, which can go in steps,
// and then follow each read as it comes. Only every 64th frame's start is
// kept (and one at least every 64 KiB of bytes), so the index costs little
// beside the bytes: a frame is found again from the start kept before it,
// and the frame last found is remembered, so reading frames in turn reads
// their bytes once.
#include "log/LogOptions.h"
#include "log/LogStore.h"
#include "log/ShownLine.h"

#include <QList>

namespace logdoc {

class LogFrames {
public:
    explicit LogFrames(const LogStore& store) : store_(store) {}

    // Forgets every frame (and gives their memory back); the next pass
    // starts at the first read.
    void Reset();
    // Takes the reads not taken yet for about `budgetMs` (to the last when
    // negative); true once every read is taken.
    bool Catch(qint64 budgetMs);

    // What taking the reads added since the last Follow: whether the frame
    // that was last took more bytes, and how many frames there were.
    struct Change {
        bool grew = false;
        qsizetype before = 0;
    };
    // Takes the reads appended since, all of them.
    Change Follow();

    qsizetype Count() const { return count_; }
    ShownLine Shown(qsizetype frame, LogOptions options) const;
    qint64 MemoryBytes() const { return qint64(marks_.capacity()) * qint64(sizeof(Mark)); }

private:
    static constexpr qsizetype kMarkFrames = 64;
    static constexpr qint64 kMarkBytes = 64 * 1024;

    struct Place {  // a read and a byte in it
        qsizetype record = 0;
        qint64 offset = 0;
    };
    struct Mark {
        qsizetype frame;
        Place start;
    };

    // Takes one read; gives its size.
    qint64 Take(qsizetype record);
    void Start(Place place, qint64 seen);
    // The next place that holds a byte of a read, or a written line, or
    // the end of what was taken.
    Place Skip(Place place) const;
    // The received byte at `place`, or -1 (a written line, the end).
    int ByteAt(Place place) const;
    // Where the frame after the one that starts at `start` starts.
    Place NextStart(Place start) const;
    // Finds `frame` and remembers it.
    void Find(qsizetype frame) const;

    const LogStore& store_;
    QList<Mark> marks_;
    qsizetype count_ = 0;
    qsizetype taken_ = 0;      // reads taken
    qint64 seen_ = 0;          // their bytes
    qint64 markSeen_ = 0;      // bytes before the last mark
    bool open_ = false;        // the last frame has no end yet
    bool afterCr_ = false;     // the last frame ended at CR: an LF next joins it
    qsizetype base_ = 0;       // frames there were at the last Follow
    bool grew_ = false;

    struct Found {
        qsizetype frame = -1;
        Place start;
        Place next;
        ByteSpans spans;
    };
    mutable Found found_;
};

}  // namespace logdoc
