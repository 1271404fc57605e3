/*
 * Turns a reading's marks into a status, and the status into words or into 16 bits and back.
 * Packed and Unpacked share the Shift positions, so a field that moves or widens there must change
 * in both.
 */
#include "weights/session/ReadingStatus.h"

namespace weights {
namespace {

// Bit positions in the packed form; two bits for each three-valued field.
enum Shift { kStability = 0, kJudged = 2, kBasis = 3, kZero = 5, kRange = 7, kBusy = 9 };

quint16 Field(int value, Shift shift) { return quint16(value << shift); }
// Width is in bits: 2 gives the mask 3, 1 gives the mask 1.
int FieldOf(quint16 bits, Shift shift, int width) { return (bits >> shift) & ((1 << width) - 1); }

}  // namespace

ReadingStatus ReadingStatus::Of(const Reading& reading, Stability stability, bool judged)
{
    return {stability, judged, reading.basis, reading.centreOfZero, reading.range, reading.busy};
}

QStringList ReadingStatus::Words() const
{
    QStringList words;
    const QString judgedSuffix = judged ? QStringLiteral(" (judged)") : QString();
    if (stability == Stability::Stable)
        words << QStringLiteral("stable") + judgedSuffix;
    else if (stability == Stability::Motion)
        words << QStringLiteral("motion") + judgedSuffix;
    if (basis == Basis::Gross)
        words << QStringLiteral("gross");
    else if (basis == Basis::Net)
        words << QStringLiteral("net");
    // A scale that says it is off zero and one that says nothing read the same here; only the
    // packed form keeps them apart.
    if (centreOfZero.value_or(false))
        words << QStringLiteral("zero");
    if (range == Range::Over)
        words << QStringLiteral("over range");
    else if (range == Range::Under)
        words << QStringLiteral("under range");
    if (busy)
        words << QStringLiteral("busy");
    return words;
}

quint16 ReadingStatus::Packed() const
{
    // Three states in two bits: 0 not told, 1 false, 2 true. True is stored as 2 << 5 = 64, and
    // Unpacked gets 2 back from (64 >> 5) & 3.
    const int zero = centreOfZero ? (*centreOfZero ? 2 : 1) : 0;
    // Each enum must stay within 0 to 3, or its value would spill into the next field. Ten of the
    // sixteen bits are taken.
    return Field(int(stability), kStability) | Field(judged, kJudged) | Field(int(basis), kBasis) |
           Field(zero, kZero) | Field(int(range), kRange) | Field(busy, kBusy);
}

ReadingStatus ReadingStatus::Unpacked(quint16 bits)
{
    ReadingStatus status;
    status.stability = Stability(FieldOf(bits, kStability, 2));
    status.judged = FieldOf(bits, kJudged, 1);
    status.basis = Basis(FieldOf(bits, kBasis, 2));
    if (const int zero = FieldOf(bits, kZero, 2))
        status.centreOfZero = zero == 2;
    status.range = Range(FieldOf(bits, kRange, 2));
    status.busy = FieldOf(bits, kBusy, 1);
    return status;
}

QString Describe(const std::optional<Decimal>& value, const QString& unit, const ReadingStatus& status)
{
    QString text = value ? value->Text() : QStringLiteral("no weight");
    if (value && !unit.isEmpty())
        text += ' ' + unit;
    for (const QString& word : status.Words())
        text += QStringLiteral(", ") + word;
    return text;
}

}  // namespace weights
