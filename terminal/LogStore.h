#pragma once
// What the log holds: per line the bytes it came from and when. A received
// chunk keeps its raw bytes, a line the program writes keeps its text. Lines
// sit one after another in one array, so a line costs its bytes plus a
// 16-byte record; a chunk of 64 KiB or more keeps the caller's own array
// (shared, not copied), so a burst never needs twice its size.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>

namespace terminal {

class TLogStore {
public:
    // Times in milliseconds since the epoch.
    void AppendReceived(const QByteArray& bytes, qint64 arrivalMs) { Append(bytes, arrivalMs, true); }
    void AppendWritten(const QByteArray& text, qint64 writtenMs) { Append(text, writtenMs, false); }
    // Removes every line and gives the memory back.
    void Clear();

    qsizetype Count() const { return ends_.size(); }
    bool IsReceived(qsizetype line) const { return (ends_[line] & kWrittenFlag) == 0; }
    QByteArrayView Bytes(qsizetype line) const;
    qint64 TimeMs(qsizetype line) const { return times_[line]; }  // since the epoch

private:
    static constexpr quint64 kWrittenFlag = quint64(1) << 63;
    static constexpr quint64 kApartFlag = quint64(1) << 62;  // the bytes are in apart_
    static constexpr quint64 kEndMask = kApartFlag - 1;
    static constexpr qsizetype kApartBytes = 64 * 1024;

    void Append(const QByteArray& bytes, qint64 timeMs, bool received);
    qint64 Begin(qsizetype line) const { return line == 0 ? 0 : qint64(ends_[line - 1] & kEndMask); }

    // Qt's containers grow by realloc, which moves a large block by
    // remapping its pages instead of copying them: growing the log never
    // needs twice its size at once.
    QByteArray bytes_;
    QList<quint64> ends_;  // end of each line in bytes_, and the flags
    QList<qint64> times_;
    QHash<qsizetype, QByteArray> apart_;  // the large lines, by line
};

}  // namespace terminal
