/*
 * Builds the display line of a reading from its time, its weight and its status words, leaving out
 * whatever the reading does not have.
 */
#include "weights/ReadingText.h"

#include <QStringList>

namespace weights {

QString StatusText(const Reading& reading)
{
    // Unknown states add no word, and neither does a normal range, so only an over or under range
    // shows.
    QStringList words;
    if (reading.busy)
        words << QStringLiteral("busy");
    if (reading.stability != Stability::Unknown)
        words << (reading.stability == Stability::Stable ? QStringLiteral("stable") : QStringLiteral("motion"));
    if (reading.basis != Basis::Unknown)
        words << (reading.basis == Basis::Gross ? QStringLiteral("gross") : QStringLiteral("net"));
    if (reading.range == Range::Over)
        words << QStringLiteral("over");
    if (reading.range == Range::Under)
        words << QStringLiteral("under");
    return words.join(QLatin1Char(' '));
}

QString ReadingForPeople(const Reading& reading)
{
    QStringList parts{reading.arrival.toString(QStringLiteral("HH:mm:ss.zzz"))};
    const QString value = reading.value ? reading.value->Text() : QString();
    // Trimming covers missing parts: no value and "kg" join to " kg" and become "kg", while two
    // empty parts leave a lone blank that becomes empty and is not added.
    const QString weight = QStringList{value, reading.unit}.join(QLatin1Char(' ')).trimmed();
    if (!weight.isEmpty())
        parts << weight;
    if (const QString status = StatusText(reading); !status.isEmpty())
        parts << status;
    return parts.join(QStringLiteral("  "));
}

}  // namespace weights
