#pragma once
// What the log holds: per line the bytes it came from and when. A received
// chunk keeps its raw bytes, a line the program writes keeps its text.
// Lines sit one after another in blocks of 1 MiB, so a line costs its bytes
// plus a 16-byte record, and growing never copies what is there; a chunk of
// 64 KiB or more keeps the caller's own array (shared, not copied), so a
// burst never needs twice its size.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>

namespace logdoc {

class LogStore {
public:
    // Times in milliseconds since the epoch.
    void AppendReceived(const QByteArray& bytes, qint64 arrivalMs) { Append(bytes, arrivalMs, true); }
    void AppendWritten(const QByteArray& text, qint64 writtenMs) { Append(text, writtenMs, false); }
    // Removes every line and gives the memory back.
    void Clear();

    qsizetype Count() const { return lines_.size(); }
    bool IsReceived(qsizetype line) const { return (lines_[line] & kWrittenFlag) == 0; }
    QByteArrayView Bytes(qsizetype line) const;
    // The bytes from `line`'s first to the last kept so far in the same
    // place: the lines after it that lie there follow one another.
    QByteArrayView Run(qsizetype line) const;
    qint64 TimeMs(qsizetype line) const { return times_[line]; }  // since the epoch
    // The memory the lines hold, counting each block whole.
    qint64 MemoryBytes() const;

private:
    static constexpr quint64 kWrittenFlag = quint64(1) << 63;
    static constexpr quint64 kApartFlag = quint64(1) << 62;  // the bytes are in apart_
    static constexpr int kLengthBits = 16;
    static constexpr qsizetype kApartBytes = qsizetype(1) << kLengthBits;
    static constexpr qsizetype kBlockBytes = 1 << 20;

    void Append(const QByteArray& bytes, qint64 timeMs, bool received);

    QList<QByteArray> blocks_;  // each allocated whole at once, filled up as lines come
    // Per line: where it begins in the blocks (block * kBlockBytes + offset)
    // above its length in the low bits, and the flags.
    QList<quint64> lines_;
    QList<qint64> times_;
    QHash<qsizetype, QByteArray> apart_;  // the large lines, by line
    qint64 apartBytes_ = 0;
};

}  // namespace logdoc
