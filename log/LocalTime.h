#pragma once
// Local time to and from milliseconds since the epoch, fast enough for every
// log line. The C library's conversion costs microseconds a call (it looks
// at the zone file each time); the zone's offset changes only at a quarter
// hour, so it is looked up once per quarter hour and reused.
#include <QDateTime>

namespace logdoc {

qint64 EpochMs(const QDateTime& time);
// Milliseconds since midnight, local time, of an instant.
int LocalMsOfDay(qint64 epochMs);

}  // namespace logdoc
