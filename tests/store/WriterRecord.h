#pragma once
// The record the writer helper stores, and the check that a key read back
// holds one whole record and not a mix of two.
#include <QJsonObject>
#include <QString>

namespace storetest {

inline const QString kWriterKey = QStringLiteral("Software\\Quelt\\ComPort");

inline QString PaddingFor(long long seq, int size)
{
    return QString(size, QChar(u'a' + int(seq % 26)));
}

inline QJsonObject WriterRecord(const QString& name, long long seq, int padding)
{
    const QString tag = name + u':' + QString::number(seq);
    return {{name, seq}, {QStringLiteral("Last"), tag}, {QStringLiteral("Mirror"), tag},
            {QStringLiteral("Padding"), PaddingFor(seq, padding)}};
}

// True when Last, Mirror and Padding all come from the same write.
inline bool IsWholeRecord(const QJsonObject& key, int padding)
{
    const QString last = key.value(QStringLiteral("Last")).toString();
    const qsizetype colon = last.lastIndexOf(u':');
    if (colon < 0 || key.value(QStringLiteral("Mirror")).toString() != last)
        return false;
    const long long seq = last.mid(colon + 1).toLongLong();
    return key.value(QStringLiteral("Padding")).toString() == PaddingFor(seq, padding);
}

}  // namespace storetest
