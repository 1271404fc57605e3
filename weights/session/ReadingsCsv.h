#pragma once
// "Save Readings…": the history as CSV (RFC 4180), one row a reading under
// the header "time,value,unit,status,frame": the local time in ISO 8601 with
// milliseconds and offset, the value as sent, the unit, the status words
// (ReadingStatus::Words, joined by "; ") and the frame's bytes in hex.
// Written beside the target and renamed over it at the end, so a failure
// leaves any file there as it was.
#include "weights/session/ReadingHistory.h"

#include <QString>

namespace weights {

// "2026-12-17T16:04:05.123+01:00"
QString IsoLocalTime(qint64 epochMs);

// One row, its line end included.
QByteArray CsvRow(const KeptReading& reading);

// Writes every reading of `history` to `path`; false with the reason in
// `failure` where it could not.
bool SaveReadingsCsv(const ReadingHistory& history, const QString& path, QString* failure);

}  // namespace weights
