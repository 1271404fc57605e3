#pragma once
// One weight reading as zorvalt-probe writes it: for people, as JSON, as CSV.
#include "weights/Reading.h"

#include <QJsonObject>
#include <QString>

namespace probecli {

// What the frame tells of the scale's state, as words: "stable gross",
// "motion net over", "busy"; empty when it tells nothing.
QString StatusText(const weights::Reading& reading);

// "15:50:01.123  12.34 kg  stable gross"
QString ReadingForPeople(const weights::Reading& reading);
// time (ISO 8601, milliseconds, offset), value (as sent, or null), unit,
// status, format, frame (control characters spelled out).
QJsonObject ReadingRecord(const weights::Reading& reading);

QString ReadingCsvHeader();
QString ReadingCsvLine(const weights::Reading& reading);

}  // namespace probecli
