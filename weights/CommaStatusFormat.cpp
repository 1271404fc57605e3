// "ST,GS,+0012.34kg" and its relatives: a stability header, an optional
// gross/net header, the signed number (blanks allowed inside) and the unit.
#include "weights/Formats.h"

namespace weights {

ParseResult ParseCommaStatus(QByteArrayView frame, Reading& reading, UnitNames& units)
{
    const auto body = LineBody(frame);
    if (!body || body->size() < 4 || (*body)[2] != ',')
        return ParseResult::BadStructure;
    const QByteArrayView stability = body->first(2);
    QByteArrayView rest = body->sliced(3);
    if (stability == "ST" || stability == "QT")
        reading.stability = Stability::Stable;
    else if (stability == "US")
        reading.stability = Stability::Motion;
    else if (stability != "OL")
        return ParseResult::BadStructure;
    reading.range = stability == "OL" ? Range::Over : Range::Normal;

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
    const auto [number, unit] = SplitUnit(rest);
    if (!unit.isEmpty() && !IsUnitWord(unit))
        return ParseResult::BadStructure;
    reading.value = Decimal::Parse(number);
    // An overloaded scale may send no number at all ("+OL", "9999999E+19").
    if (!reading.value && reading.range != Range::Over)
        return ParseResult::BadStructure;
    reading.unit = units.Name(unit);
    return ParseResult::Ok;
}

}  // namespace weights
