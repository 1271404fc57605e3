#pragma once
// The four frame formats, each read from a whole frame as the splitter cut
// it (docs/weights-formats.md describes them and where they come from).
#include "weights/FrameText.h"
#include "weights/Reading.h"

#include <QByteArrayView>

namespace weights {

enum class ParseResult { Ok, BadChecksum, BadStructure };

// Each fills the state and value fields of `reading` (not the format, frame
// or arrival) and leaves it unspecified when the frame does not read.
ParseResult ParseStatusWord(QByteArrayView frame, Reading& reading);
ParseResult ParseCommaStatus(QByteArrayView frame, Reading& reading, UnitNames& units);
ParseResult ParseBalanceReply(QByteArrayView frame, Reading& reading, UnitNames& units);
ParseResult ParsePlainNumber(QByteArrayView frame, Reading& reading, UnitNames& units);

ParseResult ParseFrame(FormatId format, QByteArrayView frame, Reading& reading, UnitNames& units);

}  // namespace weights
