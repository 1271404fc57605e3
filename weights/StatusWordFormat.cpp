// STX, status words A, B and C, six digits of displayed weight, six of tare
// (absent in the short form), CR and an optional checksum byte.
#include "weights/Formats.h"
#include "weights/FrameSplitter.h"

namespace weights {

namespace {

// Six digits, leading zeros possibly sent as blanks.
std::optional<quint64> Digits(QByteArrayView field)
{
    qsizetype i = 0;
    while (i < field.size() && field[i] == ' ')
        ++i;
    if (i == field.size())
        return std::nullopt;
    quint64 value = 0;
    for (; i < field.size(); ++i) {
        if (field[i] < '0' || field[i] > '9')
            return std::nullopt;
        value = value * 10 + quint64(field[i] - '0');
    }
    return value;
}

// Status word A, bits 0-2: where the point stands; 0 and 1 show one or two
// fixed zeros after the digits sent.
std::optional<Decimal> Weight(QByteArrayView field, int pointCode)
{
    const auto digits = Digits(field);
    if (!digits)
        return std::nullopt;
    Decimal d;
    d.magnitude = *digits;
    if (pointCode == 0)
        d.magnitude *= 100;
    else if (pointCode == 1)
        d.magnitude *= 10;
    else
        d.decimals = pointCode - 2;
    return d;
}

// Status word C, bits 0-2, then status word B, bit 4 for the first.
QString Unit(int statusB, int statusC)
{
    switch (statusC & 0x07) {
    case 0: return (statusB & 0x10) ? QStringLiteral("kg") : QStringLiteral("lb");
    case 1: return QStringLiteral("g");
    case 2: return QStringLiteral("t");
    case 3: return QStringLiteral("oz");
    case 4: return QStringLiteral("ozt");
    case 5: return QStringLiteral("dwt");
    case 6: return QStringLiteral("ton");
    default: return {};  // a unit the scale's owner set up
    }
}

}  // namespace

ParseResult ParseStatusWord(QByteArrayView frame, Reading& reading)
{
    const qsizetype toCr = frame.size() == 12 || frame.size() == 18 ? frame.size() - 1 : frame.size();
    const QByteArrayView body = frame.first(toCr);
    if (!HasStatusWordShape(body))
        return ParseResult::BadStructure;
    const int a = frame[1] & 0x7F;
    const int b = frame[2] & 0x7F;
    const int c = frame[3] & 0x7F;
    const auto weight = Weight(body.sliced(4, 6), a & 0x07);
    const auto tare = body.size() == 17 ? Weight(body.sliced(10, 6), a & 0x07) : std::nullopt;
    if (!weight || (body.size() == 17 && !tare))
        return ParseResult::BadStructure;
    if (toCr < frame.size() && (frame.back() & 0x7F) != StatusWordChecksum(body))
        return ParseResult::BadChecksum;

    reading.value = weight;
    reading.value->negative = (b & 0x02) != 0;
    reading.tare = tare;
    reading.basis = (b & 0x01) ? Basis::Net : Basis::Gross;
    reading.stability = (b & 0x08) ? Stability::Motion : Stability::Stable;
    reading.range = !(b & 0x04) ? Range::Normal : (b & 0x02) ? Range::Under : Range::Over;
    reading.unit = Unit(b, c);
    return ParseResult::Ok;
}

}  // namespace weights
