/*
 * Checks the CSV file written from a reading history: how times are put in local time, how rows
 * and quoting come out, and what a failed save leaves on disk. The written times depend on the
 * zone of the process, so LocalZone sets it while they are compared and puts it back at the end of
 * the scope. Fields takes a saved line apart again, which lets the file be compared with the
 * history as well as with fixed text.
 */
#include "weights/session/ReadingsCsv.h"
#include "tests/weights_session/ReadingsFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>

namespace weights {
namespace {

using test::ReadingOf;

// Runs with the local time zone set to `zone`, then puts the old one back.
class LocalZone {
public:
    // qgetenv gives an empty array both for an empty TZ and for none, so had_ keeps the two apart.
    // Both are read before the body changes the variable.
    explicit LocalZone(const char* zone) : before_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps the zone it has worked out; tzset makes it read TZ again.
        tzset();
    }
    ~LocalZone()
    {
        if (had_)
            qputenv("TZ", before_);
        else
            qunsetenv("TZ");
        // Needed here as well, or later tests could go on in the zone set by this one.
        tzset();
    }

private:
    QByteArray before_;
    bool had_;
};

TEST(ReadingsCsv, LocalTimeWithMillisecondsAndOffset)
{
    // 2026-12-17 15:04:05.123 UTC, and a summer instant.
    const qint64 winter = Q_INT64_C(1797519845123);
    const qint64 summer = Q_INT64_C(1784300645007);
    // Winter and summer in one zone need different offsets, and St. John's one that is not in
    // whole hours: 15:04 less 3:30 is 11:34. The summer instant ends in 7 ms, which must be
    // written as 007.
    const struct {
        const char* zone;
        qint64 ms;
        const char* expected;
    } cases[] = {
        {"Europe/Warsaw", winter, "2026-12-17T16:04:05.123+01:00"},
        {"Europe/Warsaw", summer, "2026-07-17T17:04:05.007+02:00"},
        {"America/St_Johns", winter, "2026-12-17T11:34:05.123-03:30"},
        {"UTC", winter, "2026-12-17T15:04:05.123+00:00"},
    };
    for (const auto& c : cases) {
        const LocalZone zone(c.zone);
        EXPECT_EQ(IsoLocalTime(c.ms), c.expected) << c.zone;
    }
}

// The fields of a CSV line (RFC 4180 quoting), without its line end.
QStringList Fields(QString line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // A doubled quote inside a quoted field stands for one quote. This is tested before the
        // single quote, which would otherwise flip `quoted` twice and lose the character.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            // A comma ends a field only outside quotes, so "pcs, counted" stays one field.
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // No comma follows the last field, so it is added here; an empty line gives one empty field.
    return fields << field;
}

TEST(ReadingsCsv, SavedFileReadsBackEqualToTheHistory)
{
    const LocalZone zone("Europe/Warsaw");
    ReadingHistory history;
    Reading net = ReadingOf("-0012.340", 0);
    net.value = test::DecimalOf("-12.340");
    // The frame gets a leading 0x02 byte and keeps its padding zeros, neither of which the value
    // column shows, so the row proves that the frame is saved as it came.
    net.frame = QByteArray("\x02" "ST,NT,-0012.340kg\r\n");
    history.Append(net, {Stability::Stable, false, Basis::Net, true, Range::Normal, false});
    history.Append(ReadingOf("", 250), {Stability::Unknown, false, Basis::Unknown, std::nullopt, Range::Unknown, true});
    // The comma in this unit forces the field to be quoted.
    history.Append(ReadingOf("5", 1000, Stability::Unknown, "pcs, counted"), {Stability::Motion, true, Basis::Unknown, std::nullopt, Range::Unknown, false});

    QTemporaryDir dir;
    const QString path = dir.filePath("readings.csv");
    QString failure;
    ASSERT_TRUE(SaveReadingsCsv(history, path, &failure)) << failure.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
    ASSERT_EQ(lines.size(), 5);  // the header, three rows, nothing after the last line end
    EXPECT_EQ(lines[0], "time,value,unit,status,frame");
    EXPECT_EQ(lines[4], "");
    // The second row has an empty value but still a frame: ReadingOf writes the unit and line end
    // even without a value, so its bytes are 6B 67 0D 0A.
    const QStringList expected[] = {
        {"2026-06-17T12:00:00.000+02:00", "-12.340", "kg", "stable; net; zero", "02 53 54 2C 4E 54 2C 2D 30 30 31 32 2E 33 34 30 6B 67 0D 0A"},
        {"2026-06-17T12:00:00.250+02:00", "", "kg", "busy", "6B 67 0D 0A"},
        {"2026-06-17T12:00:01.000+02:00", "5", "pcs, counted", "motion (judged)", QByteArray("5pcs, counted\r\n").toHex(' ').toUpper()},
    };
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Fields(lines[row + 1]), expected[row]) << lines[row + 1].toStdString();
        const KeptReading kept = history.At(row);
        const QStringList fields = Fields(lines[row + 1]);
        EXPECT_EQ(fields[0], IsoLocalTime(kept.epochMs));
        // fromHex skips the spaces between the bytes, so the column gives back the whole frame,
        // line end included.
        EXPECT_EQ(QByteArray::fromHex(fields[4].toLatin1()), kept.frame);
    }
}

TEST(ReadingsCsv, AFailedSaveLeavesNothingBehindAndSaysWhy)
{
    ReadingHistory history;
    history.Append(ReadingOf("1.5", 0), {});
    // Before the saves the directory holds just the folder and the link made here, so another
    // entry found at the end, hidden ones included, came from a save that failed.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    ASSERT_TRUE(QFile::link(dir.filePath("folder"), dir.filePath("link.csv")));
    const struct {
        const char* name;
        QString path;
        // Left empty where the wording is not fixed by the test; the save must then still give
        // some reason.
        const char* reason;
    } cases[] = {
        {"a folder", dir.filePath("folder"), "it is not a regular file"},
        {"a device", QStringLiteral("/dev/null"), "it is not a regular file"},
        {"a link to a folder", dir.filePath("link.csv"), "it is not a regular file"},
        {"a folder that is not there", dir.filePath("missing/readings.csv"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString failure;
        EXPECT_FALSE(SaveReadingsCsv(history, c.path, &failure));
        EXPECT_FALSE(failure.isEmpty());
        if (*c.reason) {
            EXPECT_EQ(failure, c.reason);
        }
    }
    // Nothing left beside the files that were there, and the folder as it was.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"folder", "link.csv"}));
    EXPECT_TRUE(QDir(dir.filePath("folder")).isEmpty());
}

}  // namespace
}  // namespace weights
