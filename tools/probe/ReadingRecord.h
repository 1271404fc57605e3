#pragma once
// One weight reading as zorvalt-probe writes it: as JSON, as CSV (for
// people, weights/ReadingText.h).
#include "weights/Reading.h"

#include <QJsonObject>
#include <QString>

namespace probecli {

// time (ISO 8601, milliseconds, offset), value (as sent, or null), unit,
// status, format, frame (control characters spelled out).
QJsonObject ReadingRecord(const weights::Reading& reading);

QString ReadingCsvHeader();
QString ReadingCsvLine(const weights::Reading& reading);

}  // namespace probecli
