/*
 * Splits the stored reads into frames and finds any frame's bytes again from a sparse index. Catch
 * and Follow pass each record once through Take, which counts frames and has Start keep some of
 * their places. Shown goes the other way: Find walks with NextStart from a kept place, or from the
 * frame found last, and gathers the frame's bytes as views of the store.
 */
#include "log/LogFrames.h"

#include <QElapsedTimer>
#include <algorithm>

namespace logdoc {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEtx = '\x03';
constexpr qint64 kWorkBetweenClocks = 1 << 16;  // bytes taken

bool IsEnd(char c) { return c == kCr || c == kLf || c == kEtx; }

}  // namespace

void LogFrames::Reset()
{
    marks_ = QList<Mark>();  // assigning frees the block; clear() would keep it
    count_ = taken_ = base_ = 0;
    seen_ = markSeen_ = 0;
    open_ = afterCr_ = grew_ = false;
    found_ = Found();
}

bool LogFrames::Catch(qint64 budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 work = 0;
    if (taken_ < store_.Count())
        found_ = Found();  // the last frame may end elsewhere now
    while (taken_ < store_.Count()) {
        work += Take(taken_++) + 16;  // a read costs something even when empty
        if (work >= kWorkBetweenClocks) {
            work = 0;
            if (budgetMs >= 0 && clock.elapsed() >= budgetMs)
                return taken_ == store_.Count();
        }
    }
    return true;
}

LogFrames::Change LogFrames::Follow()
{
    // Set before the reads are taken: while count_ still equals base_, a byte that joins a frame
    // joins the one that was last, which is what grew_ records.
    base_ = count_;
    grew_ = false;
    Catch(-1);
    return {grew_, base_};
}

void LogFrames::Start(Place place, qint64 seen)
{
    // The first frame gets a mark whatever its size, so Find has one at or before any frame.
    if (marks_.isEmpty() || count_ - marks_.last().frame >= kMarkFrames || seen - markSeen_ >= kMarkBytes) {
        marks_.append({count_, place});
        markSeen_ = seen;
    }
    ++count_;
}

qint64 LogFrames::Take(qsizetype record)
{
    if (!store_.IsReceived(record)) {
        // Clearing both flags makes an LF in the next read start a frame of its own, not join a CR
        // that came before the written line.
        Start({record, 0}, seen_);
        open_ = afterCr_ = false;
        return 0;
    }
    const QByteArrayView bytes = store_.Bytes(record);
    for (qint64 i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // afterCr_ outlives the read: "a" CR, then LF "b" in the next, gives two frames. The LF
        // grows the first, and "b" starts the second at offset 1.
        if (afterCr_) {
            afterCr_ = false;
            if (c == kLf) {
                grew_ = grew_ || count_ == base_;
                continue;
            }
        }
        if (!open_) {
            Start({record, i}, seen_ + i);
            open_ = true;
        } else if (count_ == base_) {
            grew_ = true;
        }
        if (IsEnd(c)) {
            open_ = false;
            afterCr_ = c == kCr;
        }
    }
    seen_ += bytes.size();
    return bytes.size();
}

LogFrames::Place LogFrames::Skip(Place place) const
{
    // Moves a place past a read's last byte to the next record, over empty reads, so that ByteAt
    // can index the bytes without checking the size.
    while (place.record < taken_ && store_.IsReceived(place.record) &&
           place.offset >= store_.Bytes(place.record).size())
        place = {place.record + 1, 0};
    return place;
}

int LogFrames::ByteAt(Place place) const
{
    if (place.record >= taken_ || !store_.IsReceived(place.record))
        return -1;
    return static_cast<unsigned char>(store_.Bytes(place.record)[place.offset]);
}

// Has to end frames by the same rules as Take, or the starts found here would no longer agree with
// count_ and the marks.
LogFrames::Place LogFrames::NextStart(Place start) const
{
    if (!store_.IsReceived(start.record))
        return Skip({start.record + 1, 0});
    qsizetype record = start.record;
    for (qint64 i = start.offset; record < taken_ && store_.IsReceived(record); ++record, i = 0) {
        const QByteArrayView bytes = store_.Bytes(record);
        for (; i < bytes.size(); ++i) {
            if (!IsEnd(bytes[i]))
                continue;
            const Place after = Skip({record, i + 1});
            if (bytes[i] == kCr && ByteAt(after) == kLf)
                return Skip({after.record, after.offset + 1});
            return after;
        }
    }
    return {record, 0};  // a written line, or the end of what was taken
}

void LogFrames::Find(qsizetype frame) const
{
    if (found_.frame == frame)
        return;
    // From the frame found last when it is on the way, else from the start
    // kept before `frame`.
    const auto mark = std::upper_bound(marks_.begin(), marks_.end(), frame,
                                       [](qsizetype f, const Mark& m) { return f < m.frame; }) - 1;
    qsizetype at = mark->frame;
    Place start = mark->start;
    // For frame 70 with a mark at 64: if 69 was found last, its next is the start and no step is
    // needed; if 10 was, six steps lead from the mark.
    if (found_.frame >= at && found_.frame < frame) {
        at = found_.frame + 1;
        start = found_.next;
    }
    for (; at < frame; ++at)
        start = NextStart(start);
    found_.frame = frame;
    found_.start = start;
    found_.next = NextStart(start);
    found_.spans.clear();
    if (!store_.IsReceived(start.record))
        return;
    // The frame's bytes read by read; reads that lie one after another in
    // the store make one span.
    for (qsizetype record = start.record; record <= found_.next.record && record < taken_; ++record) {
        const QByteArrayView bytes = store_.Bytes(record);
        const qint64 from = record == start.record ? start.offset : 0;
        // When the next frame starts at offset 0 of its record, this is 0 and the record adds
        // nothing, which keeps a written line's bytes out of the frame before it.
        const qint64 to = record == found_.next.record ? found_.next.offset : bytes.size();
        if (to <= from)
            continue;
        const QByteArrayView part = bytes.sliced(from, to - from);
        QByteArrayView* last = found_.spans.isEmpty() ? nullptr : &found_.spans.last();
        if (last && last->data() + last->size() == part.data())
            *last = QByteArrayView(last->data(), last->size() + part.size());
        else
            found_.spans.append(part);
    }
}

ShownLine LogFrames::Shown(qsizetype frame, LogOptions options) const
{
    Find(frame);
    if (!store_.IsReceived(found_.start.record))
        return ShownLine(store_, found_.start.record, options);
    return ShownLine(found_.spans, true, store_.TimeMs(found_.start.record), options);
}

}  // namespace logdoc
