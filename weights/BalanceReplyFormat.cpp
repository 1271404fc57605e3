// "S S     100.00 g": the reply to a weight request, stable (S) or dynamic
// (D); "S I" (cannot weigh now), "S +" (over range) and "S -" (under range)
// carry no value.
#include "weights/Formats.h"

namespace weights {

ParseResult ParseBalanceReply(QByteArrayView frame, Reading& reading, UnitNames& units)
{
    const auto body = LineBody(frame);
    if (!body || body->size() < 3 || !body->startsWith("S ") || (body->size() > 3 && (*body)[3] != ' '))
        return ParseResult::BadStructure;
    const char status = (*body)[2];
    const QByteArrayView rest = body->sliced(3).trimmed();
    if (status == 'I' || status == '+' || status == '-') {
        if (!rest.isEmpty())
            return ParseResult::BadStructure;
        reading.busy = status == 'I';
        reading.range = status == '+' ? Range::Over : status == '-' ? Range::Under : Range::Unknown;
        return ParseResult::Ok;
    }
    if (status != 'S' && status != 'D')
        return ParseResult::BadStructure;
    const qsizetype blank = rest.lastIndexOf(' ');
    if (blank < 0)
        return ParseResult::BadStructure;
    const QByteArrayView unit = rest.sliced(blank + 1);
    reading.value = Decimal::Parse(rest.first(blank).trimmed());
    if (!reading.value || !IsUnitWord(unit))
        return ParseResult::BadStructure;
    reading.stability = status == 'S' ? Stability::Stable : Stability::Motion;
    reading.range = Range::Normal;
    reading.unit = units.Name(unit);
    return ParseResult::Ok;
}

}  // namespace weights
