// The log split at line ends: reads become one line per frame, each with
// the time of the read its first byte came in, whether the frames are found
// after the reads came or as they come, and splitting off again gives the
// lines per read as they were.
#include "log/LogDocument.h"
#include "log/LogSearch.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <vector>

namespace {

using logdoc::LogDocument;
using logdoc::LogOptions;

const qint64 kStartMs = QDateTime(QDate(2026, 12, 16), QTime(12, 34, 56, 789)).toMSecsSinceEpoch();

struct Entry {
    QByteArray bytes;
    qint64 atMs = 0;  // after kStartMs
    bool written = false;
};

Entry Read(QByteArray bytes, qint64 atMs) { return {std::move(bytes), atMs}; }
Entry Wrote(QByteArray text, qint64 atMs) { return {std::move(text), atMs, true}; }

struct Frames {
    const char* name;
    std::vector<Entry> entries;
    QStringList lines;            // as shown, split
    std::vector<qint64> timesMs;  // each line's, after kStartMs
};

void PrintTo(const Frames& c, std::ostream* os) { *os << c.name; }

void Append(LogDocument& log, const Entry& e)
{
    if (e.written)
        log.AppendWritten(e.bytes, kStartMs + e.atMs);
    else
        log.AppendReceived(e.bytes, kStartMs + e.atMs);
}

QStringList Lines(const LogDocument& log)
{
    QStringList lines;
    for (qsizetype i = 0; i < log.Count(); ++i)
        lines << QString::fromLatin1(log.Shown(i).Text());
    return lines;
}

QString Stamp(qint64 atMs) { return QDateTime::fromMSecsSinceEpoch(kStartMs + atMs).toString(u"HH:mm:ss.zzz "); }

void SetSplit(LogDocument& log, bool on, bool timestamps = false)
{
    log.SetOptions({false, timestamps, on});
    log.FinishOptions();
    ASSERT_EQ(log.Options().split, on);
}

// What a view keeps from the document's signals alone: each line's text as
// it was told, a line that grew told again.
class Follower {
public:
    explicit Follower(const LogDocument& log)
    {
        QObject::connect(&log, &LogDocument::Appended, [this, &log](qsizetype line) {
            EXPECT_EQ(line, qsizetype(lines.size())) << "a line told out of turn";
            lines << QString::fromLatin1(log.Shown(line).Text());
        });
        QObject::connect(&log, &LogDocument::Grew, [this, &log](qsizetype line) {
            ASSERT_EQ(line, qsizetype(lines.size()) - 1) << "only the last line grows";
            lines.last() = QString::fromLatin1(log.Shown(line).Text());
        });
    }
    QStringList lines;
};

class LogFramesSplit : public ::testing::TestWithParam<Frames> {};

TEST_P(LogFramesSplit, FoundAfterwardsOrAsTheReadsCome)
{
    const Frames& c = GetParam();
    LogDocument afterwards;
    for (const Entry& e : c.entries)
        Append(afterwards, e);
    const QStringList perRead = Lines(afterwards);
    SetSplit(afterwards, true);
    EXPECT_EQ(Lines(afterwards), c.lines);

    LogDocument asTheyCome;
    SetSplit(asTheyCome, true);
    Follower follower(asTheyCome);
    for (const Entry& e : c.entries)
        Append(asTheyCome, e);
    EXPECT_EQ(Lines(asTheyCome), c.lines);
    EXPECT_EQ(follower.lines, c.lines) << "the signals told other lines";

    SetSplit(afterwards, true, true);
    ASSERT_EQ(afterwards.Count(), qsizetype(c.timesMs.size()));
    for (qsizetype i = 0; i < afterwards.Count(); ++i)
        EXPECT_EQ(QString::fromLatin1(afterwards.Shown(i).Text()), Stamp(c.timesMs[i]) + c.lines[i]) << i;

    SetSplit(afterwards, false);
    EXPECT_EQ(Lines(afterwards), perRead) << "split off, the lines are not the reads again";
    EXPECT_EQ(afterwards.Count(), afterwards.Store().Count());
}

INSTANTIATE_TEST_SUITE_P(
    Reads, LogFramesSplit,
    ::testing::Values(
        Frames{"AFrameSplitInTheMiddle", {Read("12.5", 0), Read(" kg\r\n", 350)}, {"12.5 kg<CR><LF>"}, {0}},
        Frames{"TwoFramesInOneRead", {Read("A\r\nB\r\n", 0)}, {"A<CR><LF>", "B<CR><LF>"}, {0, 0}},
        Frames{"CrAndLfInDifferentReads",
               {Read("A\r", 0), Read("\nB\r", 350), Read("\n", 700)},
               {"A<CR><LF>", "B<CR><LF>"},
               {0, 350}},
        Frames{"EtxAndLoneEnds",
               {Read("\x02" "1\x03" "2\r3\n\n\r4", 0)},
               {"<STX>1<ETX>", "2<CR>", "3<LF>", "<LF>", "<CR>", "4"},
               {0, 0, 0, 0, 0, 0}},
        Frames{"AReadWithNoEnd", {Read("AB", 0), Read("CD", 350), Read("EF", 700)}, {"ABCDEF"}, {0}},
        Frames{"ATrailingFrameCompletesLater",
               {Read("X\r\nAB", 0), Read("C\r", 350), Read("\nD", 700)},
               {"X<CR><LF>", "ABC<CR><LF>", "D"},
               {0, 0, 700}},
        Frames{"ProgramLinesBetween",
               {Read("AB", 0), Wrote("DC1==>", 50), Read("C\r", 350), Wrote("", 400), Read("\nE", 700)},
               {"AB", "DC1==>", "C<CR>", "", "<LF>", "E"},
               {0, 50, 350, 400, 700, 700}},
        Frames{"EmptyReadsShowNothing",
               {Read("", 0), Read("A\r", 350), Read("", 700), Read("\nB", 1050), Read("", 1400)},
               {"A<CR><LF>", "B"},
               {350, 1050}}),
    [](const auto& info) { return std::string(info.param.name); });

// Frames read out of turn, over reads cut anywhere: each found from the
// start kept before it.
TEST(LogFrames, AnyFrameInAnyOrder)
{
    LogDocument log;
    QByteArray stream;
    const int frames = 3000;
    for (int i = 0; i < frames; ++i)
        stream += "W" + QByteArray::number(i) + "\r\n";
    for (qsizetype at = 0; at < stream.size(); at += 7)
        log.AppendReceived(stream.mid(at, 7), kStartMs + at);
    SetSplit(log, true);
    ASSERT_EQ(log.Count(), frames);
    for (int k = 0; k < frames; ++k) {
        const int i = (k * 1237) % frames;  // every frame once, jumping back and forth
        EXPECT_EQ(log.Shown(i).Text(), "W" + QByteArray::number(i) + "<CR><LF>") << i;
    }
}

// A frame the store keeps in several places (a burst kept apart, a new
// block of the store) is one line; its text, hex pairs and a find read
// across the places.
TEST(LogFrames, AFrameAcrossThePlacesTheStoreKeepsItsBytes)
{
    LogDocument log;
    const QByteArray burst(64 * 1024, 'x');
    const QByteArray filler(1000, 'y');
    log.AppendReceived("AB", kStartMs);
    log.AppendReceived(burst, kStartMs);
    QByteArray expected = "AB" + burst;
    for (int i = 0; i < 1100; ++i) {  // past the store's first block of 1 MiB
        log.AppendReceived(filler, kStartMs);
        expected += filler;
    }
    log.AppendReceived("CD\r", kStartMs);
    expected += "CD";
    SetSplit(log, true);
    ASSERT_EQ(log.Count(), 1);
    EXPECT_EQ(log.Shown(0).Text(), expected + "<CR>");
    EXPECT_EQ(log.Shown(0).Size(), expected.size() + 1);
    EXPECT_EQ(log.Shown(0).Byte(2), 'x');
    EXPECT_EQ(log.Shown(0).Byte(2 + burst.size()), 'y');

    for (const bool hexBytes : {false, true}) {
        const QString needle = hexBytes ? QStringLiteral("42 78") : QStringLiteral("Bx");
        logdoc::LogSearch search(log, *logdoc::LogSearch::Needle(needle, hexBytes), hexBytes, false, {});
        search.Step(-1);
        ASSERT_TRUE(search.Match()) << hexBytes;
        EXPECT_EQ(log.OffsetOf(search.Match()->from), 1) << hexBytes;
    }
    log.SetOptions({true, false, true});
    const QByteArray hex = log.Shown(0).Text();
    EXPECT_TRUE(hex.startsWith("41 42 78 ")) << hex.left(20).toStdString();
    EXPECT_TRUE(hex.endsWith("79 43 44 0D"));
}

// Splitting a large log goes in steps while the event loop turns; reads
// that come meanwhile are in the frames when it takes effect.
TEST(LogFrames, SplittingALargeLogGoesInSteps)
{
    LogDocument log;
    const QByteArray chunk = QByteArray(64 * 1024 - 2, 'a') + "\r\n";  // one array shared by every read
    for (int i = 0; i < 64 * 16; ++i)
        log.AppendReceived(chunk, kStartMs);
    log.SetOptions({false, false, true});
    EXPECT_FALSE(log.Options().split) << "64 MiB were split in one step";
    EXPECT_TRUE(log.Wanted().split);
    log.AppendReceived("late\r", kStartMs);

    int turns = 0;
    const QDeadlineTimer deadline(60'000);
    while (!log.Options().split && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ++turns;
    }
    ASSERT_TRUE(log.Options().split);
    EXPECT_GT(turns, 1);
    EXPECT_EQ(log.Count(), 64 * 16 + 1);
    EXPECT_EQ(log.Shown(log.Count() - 1).Text(), "late<CR>");
}

}  // namespace
