#pragma once
// What the log holds: per line the bytes it came from and when. A received
// chunk keeps its raw bytes, a line the program writes keeps its text; all
// bytes sit one after another in one array, so a line costs its bytes plus a
// 16-byte record, whatever its length.
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>

namespace terminal {

class TLogStore {
public:
    void AppendReceived(QByteArrayView bytes, const QDateTime& arrival) { Append(bytes, arrival, true); }
    void AppendWritten(QByteArrayView text, const QDateTime& written) { Append(text, written, false); }
    // Removes every line and gives the memory back.
    void Clear();

    qsizetype Count() const { return ends_.size(); }
    bool IsReceived(qsizetype line) const { return (ends_[line] & kWrittenFlag) == 0; }
    QByteArrayView Bytes(qsizetype line) const;
    qint64 TimeMs(qsizetype line) const { return times_[line]; }  // since the epoch
    qint64 ByteCount() const { return bytes_.size(); }

private:
    static constexpr quint64 kWrittenFlag = quint64(1) << 63;

    void Append(QByteArrayView bytes, const QDateTime& time, bool received);
    qint64 Begin(qsizetype line) const { return line == 0 ? 0 : qint64(ends_[line - 1] & ~kWrittenFlag); }

    // Qt's containers grow by realloc, which moves a large block by
    // remapping its pages instead of copying them: growing the log never
    // needs twice its size at once.
    QByteArray bytes_;
    QList<quint64> ends_;  // end of each line in bytes_, the flag for written lines
    QList<qint64> times_;
};

}  // namespace terminal
