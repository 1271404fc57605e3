// "ST,GS,+0012.34kg" and its relatives: a header for stability or range, an
// optional gross/net header, the signed number (blanks allowed inside), an
// optional comma and the unit.
#include "weights/Formats.h"

namespace weights {

ParseResult ParseCommaStatus(QByteArrayView frame, Reading& reading, UnitNames& units)
{
    const auto body = LineBody(frame);
    if (!body || body->size() < 4 || (*body)[2] != ',')
        return ParseResult::BadStructure;
    const QByteArrayView header = body->first(2);
    QByteArrayView rest = body->sliced(3);
    if (header == "ST" || header == "QT")
        reading.stability = Stability::Stable;
    else if (header == "US")
        reading.stability = Stability::Motion;
    else if (header != "OL" && header != "UL")
        return ParseResult::BadStructure;
    const bool outOfRange = header == "OL" || header == "UL";

    if (rest.size() >= 3 && rest[2] == ',') {
        const QByteArrayView basis = rest.first(2);
        if (basis == "GS")
            reading.basis = Basis::Gross;
        else if (basis == "NT")
            reading.basis = Basis::Net;
        else
            return ParseResult::BadStructure;
        rest = rest.sliced(3);
    }
    auto [number, unit] = SplitUnit(rest);
    if (number.endsWith(','))
        number = number.chopped(1).trimmed();
    reading.value = Decimal::Parse(number);
    if (outOfRange)
        // The side the header or the sign says; the number, where one is
        // sent, is a limit or blanks ("OL,GS,-        ").
        reading.range = header == "UL" || number.startsWith('-') ? Range::Under : Range::Over;
    else if (!reading.value)
        return ParseResult::BadStructure;
    else
        reading.range = Range::Normal;
    reading.unit = units.Name(unit);
    return ParseResult::Ok;
}

}  // namespace weights
