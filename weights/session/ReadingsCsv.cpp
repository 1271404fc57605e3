/*
 * Formats each kept reading as a CSV row and writes the rows through a QSaveFile in pieces of
 * about a mebibyte, so a long history is never held as one text. The target changes only at
 * commit, after the last piece.
 */
#include "weights/session/ReadingsCsv.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

namespace weights {
namespace {

constexpr qsizetype kPieceBytes = 1 << 20;

// Quotes only where a comma, quote or line break would split the cell, doubling quotes inside: 5"
// wide becomes "5"" wide".
QByteArray Field(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n') && !bytes.contains('\r'))
        return bytes;
    return '"' + bytes.replace("\"", "\"\"") + '"';
}

bool WriteAll(QSaveFile& file, const QByteArray& bytes)
{
    return file.write(bytes) == bytes.size();
}

}  // namespace

QString IsoLocalTime(qint64 epochMs)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(epochMs);
    const int offsetMinutes = local.offsetFromUtc() / 60;
    const int absolute = std::abs(offsetMinutes);
    // The sign is written apart from the digits, so an offset of -210 minutes gives -03:30, with
    // 210 / 60 and 210 % 60 both positive.
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + (offsetMinutes < 0 ? '-' : '+') +
           QStringLiteral("%1:%2").arg(absolute / 60, 2, 10, QChar('0')).arg(absolute % 60, 2, 10, QChar('0'));
}

QByteArray CsvRow(const KeptReading& reading)
{
    return IsoLocalTime(reading.epochMs).toUtf8() + ',' + (reading.value ? reading.value->Text().toUtf8() : "") +
           ',' + Field(reading.unit) + ',' + Field(reading.status.Words().join(QStringLiteral("; "))) + ',' +
           reading.frame.toHex(' ').toUpper() + "\r\n";
}

bool SaveReadingsCsv(const ReadingHistory& history, const QString& path, QString* failure)
{
    // A save replaces a file; a FIFO, a device or a directory is no file to
    // replace (a link to a file is followed).
    const QFileInfo target(path);
    // A path where nothing exists yet passes and creates the file.
    if (target.exists() && !target.isFile()) {
        *failure = QStringLiteral("it is not a regular file");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *failure = file.errorString();
        return false;
    }
    // The header starts the first piece, so an empty history still saves a file with its header
    // row.
    QByteArray piece = "time,value,unit,status,frame\r\n";
    for (qsizetype i = 0; i < history.Count(); ++i) {
        piece += CsvRow(history.At(i));
        if (piece.size() >= kPieceBytes) {
            if (!WriteAll(file, piece))
                break;
            piece.resize(0);
        }
    }
    // The rows left below kPieceBytes are written here, before commit; a write error from the loop
    // skips both.
    if (file.error() == QFileDevice::NoError && WriteAll(file, piece) && file.commit())
        return true;
    *failure = file.errorString();
    file.cancelWriting();
    return false;
}

}  // namespace weights
