#pragma once
// Readings written the way a frame shows them: "-12.30" kg at a time.
#include "weights/Reading.h"

#include <QDateTime>
#include <QString>

namespace weights::test {

inline Decimal DecimalOf(QString text)
{
    Decimal decimal;
    decimal.negative = text.startsWith('-');
    if (decimal.negative)
        text.remove(0, 1);
    const qsizetype point = text.indexOf('.');
    decimal.decimals = point < 0 ? 0 : int(text.size() - point - 1);
    decimal.magnitude = text.remove('.').toULongLong();
    return decimal;
}

// A reading of `value` (none when empty) at `ms` after a fixed instant.
inline Reading ReadingOf(const QString& value, qint64 ms, Stability stability = Stability::Unknown,
                         const QString& unit = QStringLiteral("kg"))
{
    Reading reading;
    if (!value.isEmpty())
        reading.value = DecimalOf(value);
    reading.unit = unit;
    reading.stability = stability;
    reading.arrival = QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1781690400000) + ms);
    reading.frame = (value + unit + "\r\n").toLatin1();
    return reading;
}

}  // namespace weights::test
