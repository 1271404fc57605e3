#include "terminal/LogStore.h"

namespace terminal {

void TLogStore::Append(QByteArrayView bytes, const QDateTime& time, bool received)
{
    bytes_.append(bytes.data(), bytes.size());
    ends_.append(quint64(bytes_.size()) | (received ? 0 : kWrittenFlag));
    times_.append(time.toMSecsSinceEpoch());
}

void TLogStore::Clear()
{
    // Assigning empty containers frees the blocks; clear() would keep them.
    bytes_ = QByteArray();
    ends_ = QList<quint64>();
    times_ = QList<qint64>();
}

QByteArrayView TLogStore::Bytes(qsizetype line) const
{
    const qint64 begin = Begin(line);
    const qint64 end = qint64(ends_[line] & ~kWrittenFlag);
    return QByteArrayView(bytes_.constData() + begin, end - begin);
}

}  // namespace terminal
