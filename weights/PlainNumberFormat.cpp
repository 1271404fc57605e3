// One signed decimal number, an optional unit word after it and optional
// status words around it ("  12.34 kg", "G -0.50 lb", "NT 1.000 kg ?"):
// what a printer output or a simple display sends.
#include "weights/Formats.h"

namespace weights {

namespace {

// The status words printer outputs use; anything else is not this format.
bool ApplyStatusWord(QByteArrayView word, Reading& reading)
{
    if (word == "ST") {
        reading.stability = Stability::Stable;
    } else if (word == "US" || word == "M" || word == "?") {
        reading.stability = Stability::Motion;
    } else if (word == "GS" || word == "G" || word == "GROSS") {
        reading.basis = Basis::Gross;
    } else if (word == "NT" || word == "N" || word == "NET") {
        reading.basis = Basis::Net;
    } else if (word == "OL") {
        reading.range = Range::Over;
    } else {
        return false;
    }
    return true;
}

qsizetype SkipBlanks(QByteArrayView text, qsizetype i)
{
    while (i < text.size() && text[i] == ' ')
        ++i;
    return i;
}

qsizetype WordEnd(QByteArrayView text, qsizetype i)
{
    while (i < text.size() && text[i] != ' ')
        ++i;
    return i;
}

}  // namespace

ParseResult ParsePlainNumber(QByteArrayView frame, Reading& reading, UnitNames& units)
{
    const auto body = LineBody(frame);
    if (!body)
        return ParseResult::BadStructure;
    QByteArrayView unit;
    for (qsizetype i = SkipBlanks(*body, 0); i < body->size(); i = SkipBlanks(*body, i)) {
        const qsizetype start = i;
        i = WordEnd(*body, i);
        // A sign may stand apart from its digits ("-   12.34").
        if (i - start == 1 && ((*body)[start] == '+' || (*body)[start] == '-'))
            i = WordEnd(*body, SkipBlanks(*body, i));
        const QByteArrayView word = body->sliced(start, i - start);
        if (ApplyStatusWord(word, reading))
            continue;
        if (reading.value) {
            // After the number only its unit, once.
            if (!unit.isEmpty() || !IsUnitWord(word))
                return ParseResult::BadStructure;
            unit = word;
            continue;
        }
        const auto [number, glued] = SplitUnit(word);
        reading.value = Decimal::Parse(number);
        if (!reading.value || (!glued.isEmpty() && !IsUnitWord(glued)))
            return ParseResult::BadStructure;
        unit = glued;
    }
    if (!reading.value)
        return ParseResult::BadStructure;
    reading.unit = units.Name(unit);
    return ParseResult::Ok;
}

}  // namespace weights
