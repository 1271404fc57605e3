/*
 * Packs small lines end to end in bytes_ and keeps large ones in apart_, while ends_ records where
 * bytes_ stood after each line, with the flags in the top two bits.
 */
#include "terminal/LogStore.h"

namespace terminal {

void TLogStore::Append(const QByteArray& bytes, qint64 timeMs, bool received)
{
    quint64 flags = received ? 0 : kWrittenFlag;
    if (bytes.size() >= kApartBytes) {
        // The key is the index this line is about to get, so it is read before ends_ grows.
        apart_.insert(ends_.size(), bytes);
        flags |= kApartFlag;
    } else {
        bytes_.append(bytes);
    }
    // A line kept apart repeats the end before it, so the next line's start stays right.
    ends_.append(quint64(bytes_.size()) | flags);
    times_.append(timeMs);
}

void TLogStore::Clear()
{
    // Assigning empty containers frees the blocks; clear() would keep them.
    bytes_ = QByteArray();
    ends_ = QList<quint64>();
    times_ = QList<qint64>();
    apart_ = QHash<qsizetype, QByteArray>();
}

QByteArrayView TLogStore::Bytes(qsizetype line) const
{
    if (ends_[line] & kApartFlag)
        return *apart_.constFind(line);
    const qint64 begin = Begin(line);
    const qint64 end = qint64(ends_[line] & kEndMask);
    return QByteArrayView(bytes_.constData() + begin, end - begin);
}

}  // namespace terminal
