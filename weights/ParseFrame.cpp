/*
 * Passes a frame to the parser of the given format and returns its result unchanged; a value
 * outside the enumeration gives BadStructure.
 */
#include "weights/Formats.h"

namespace weights {

ParseResult ParseFrame(FormatId format, QByteArrayView frame, Reading& reading, UnitNames& units)
{
    switch (format) {
    case FormatId::StatusWord: return ParseStatusWord(frame, reading);
    case FormatId::CommaStatus: return ParseCommaStatus(frame, reading, units);
    case FormatId::BalanceReply: return ParseBalanceReply(frame, reading, units);
    case FormatId::PlainNumber: return ParsePlainNumber(frame, reading, units);
    }
    return ParseResult::BadStructure;
}

}  // namespace weights
