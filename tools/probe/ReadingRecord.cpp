#include "tools/probe/ReadingRecord.h"

#include "log/RenderControlChars.h"
#include "weights/ReadingText.h"
#include "weights/WeightDecoder.h"

#include <QJsonValue>
#include <QStringList>

namespace probecli {
namespace {

// With the offset from UTC, so that a log read elsewhere keeps its moment.
QString TimeText(const QDateTime& arrival)
{
    return arrival.toOffsetFromUtc(arrival.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QString ValueText(const weights::Reading& reading) { return reading.value ? reading.value->Text() : QString(); }

// A field as CSV takes it: quoted, quotes doubled, where it holds a comma,
// a quote or a line end.
QString CsvField(QString field)
{
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) && !field.contains(QLatin1Char('\n')))
        return field;
    field.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

}  // namespace

QJsonObject ReadingRecord(const weights::Reading& reading)
{
    return {{QStringLiteral("time"), TimeText(reading.arrival)},
            {QStringLiteral("value"), reading.value ? QJsonValue(reading.value->Text()) : QJsonValue()},
            {QStringLiteral("unit"), reading.unit},
            {QStringLiteral("status"), weights::StatusText(reading)},
            {QStringLiteral("format"), weights::FormatName(reading.format)},
            {QStringLiteral("frame"), QString::fromLatin1(logdoc::RenderControlChars(reading.frame))}};
}

QString ReadingCsvHeader() { return QStringLiteral("time,value,unit,status,format"); }

QString ReadingCsvLine(const weights::Reading& reading)
{
    QStringList fields{TimeText(reading.arrival), ValueText(reading), reading.unit, weights::StatusText(reading),
                       weights::FormatName(reading.format)};
    for (QString& field : fields)
        field = CsvField(field);
    return fields.join(QLatin1Char(','));
}

}  // namespace probecli
