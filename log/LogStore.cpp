/*
 * Packs each line's place, length and direction into one 64-bit record as it comes in, and unpacks
 * that record to hand out views of the bytes. A line's index ties its record, its time and any
 * entry in apart_ together, so Append adds to them in step.
 */
#include "log/LogStore.h"

namespace logdoc {

void LogStore::Append(const QByteArray& bytes, qint64 timeMs, bool received)
{
    quint64 record = received ? 0 : kWrittenFlag;
    if (bytes.size() >= kApartBytes) {
        // Keyed by the index this line gets when its record is appended below, so this must come
        // first.
        apart_.insert(lines_.size(), bytes);
        apartBytes_ += bytes.size();
        record |= kApartFlag;
    } else {
        if (blocks_.isEmpty() || blocks_.last().size() + bytes.size() > kBlockBytes) {
            blocks_.append(QByteArray());
            blocks_.last().reserve(kBlockBytes);  // pages not yet written cost no memory
        }
        // Earlier blocks count as full whatever they hold, so division finds the block again:
        // offset 10 in the third is 2 * 1048576 + 10 = 2097162.
        const quint64 begin = quint64(blocks_.size() - 1) * kBlockBytes + blocks_.last().size();
        blocks_.last().append(bytes);
        record |= begin << kLengthBits | quint64(bytes.size());
    }
    lines_.append(record);
    times_.append(timeMs);
}

void LogStore::Clear()
{
    // Assigning empty containers frees the blocks; clear() would keep them.
    blocks_ = QList<QByteArray>();
    lines_ = QList<quint64>();
    times_ = QList<qint64>();
    apart_ = QHash<qsizetype, QByteArray>();
    apartBytes_ = 0;
}

qint64 LogStore::MemoryBytes() const
{
    return qint64(blocks_.size()) * kBlockBytes + apartBytes_ +
           qint64(lines_.capacity()) * qint64(sizeof(quint64)) + qint64(times_.capacity()) * qint64(sizeof(qint64));
}

QByteArrayView LogStore::Bytes(qsizetype line) const
{
    const quint64 record = lines_[line];
    if (record & kApartFlag)
        return *apart_.constFind(line);
    const quint64 begin = (record & ~(kWrittenFlag | kApartFlag)) >> kLengthBits;
    const qsizetype length = qsizetype(record & (kApartBytes - 1));
    return QByteArrayView(blocks_[begin / kBlockBytes].constData() + begin % kBlockBytes, length);
}

QByteArrayView LogStore::Run(qsizetype line) const
{
    const QByteArrayView bytes = Bytes(line);
    if (lines_[line] & kApartFlag)
        return bytes;
    const quint64 begin = (lines_[line] & ~(kWrittenFlag | kApartFlag)) >> kLengthBits;
    const QByteArray& block = blocks_[begin / kBlockBytes];
    // Ends at the block's filled size, not its reserved room.
    return QByteArrayView(bytes.data(), block.constData() + block.size() - bytes.data());
}

}  // namespace logdoc
