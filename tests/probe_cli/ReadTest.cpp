// zorvalt-probe read against a simulated scale that streams frames: the
// readings it prints are the decoders' readings of the same bytes, in each
// output style, at the rate given, and it ends as it was told to.
#include "ProbeProgram.h"
#include "tests/probes/ProbeBench.h"
#include "tools/devsim/Personalities.h"
#include "tools/probe/ReadingRecord.h"
#include "weights/WeightDecoder.h"

#include <QRegularExpression>

namespace {

using probeclitest::JsonLines;
using probeclitest::ProgramRun;
using probeclitest::RunProgram;

constexpr int kReadings = 3;
constexpr int kStreamBytesPerSecond = 2000;

struct ReadCase : probetest::NamedCase {
    QByteArray frame;  // the scale streams it again and again
    QStringList options;
    std::optional<weights::FormatId> pinned;  // what --decoder in `options` pins
};

const ReadCase kReadCases[] = {
    {{"CommaStatus"}, "ST,GS,+0012.34kg\r\n", {}, std::nullopt},
    {{"StatusWord"}, "\x02" "4; 001234000250\r\x11", {}, std::nullopt},
    {{"BalanceReplyAtAnotherRate"}, "S D     129.07 g\r\n", {"--rate", "4800", "--format", "8N2"}, std::nullopt},
    {{"PinnedToItsFormat"}, "ST,GS,+0012.34kg\r\n", {"--decoder", "comma-status"}, weights::FormatId::CommaStatus},
    // Pinned to another format, the stream reads as no weights at all.
    {{"PinnedToAnotherFormat"}, "ST,GS,+0012.34kg\r\n", {"--decoder", "status-word"}, weights::FormatId::StatusWord},
};

// What the decoders make of the stream: its first readings, without the
// arrival time, which only the port knows.
std::vector<QJsonObject> Decoded(const ReadCase& row)
{
    weights::WeightDecoder decoder(row.pinned);
    std::vector<weights::Reading> readings;
    decoder.Feed(row.frame.repeated(4 * kReadings), QDateTime::currentDateTime(), readings);
    std::vector<QJsonObject> records;
    for (std::size_t i = 0; i < readings.size() && i < std::size_t(kReadings); ++i) {
        QJsonObject record = probecli::ReadingRecord(readings[i]);
        record.remove(QStringLiteral("time"));
        records.push_back(record);
    }
    return records;
}

class Read : public probetest::ProbeBench, public testing::WithParamInterface<ReadCase> {
protected:
    devsim::Device& StreamingScale(const QByteArray& frame)
    {
        return Attach(QStringLiteral("COM2"), devsim::MakeStreamer(frame, -1, kStreamBytesPerSecond));
    }
};

TEST_P(Read, PrintsTheDecodersReadingsAsJson)
{
    const ReadCase& row = GetParam();
    const devsim::Device& scale = StreamingScale(row.frame);
    const std::vector<QJsonObject> expected = Decoded(row);
    // A stream of no readings is read for a second instead.
    const QStringList end = expected.empty() ? QStringList{"--seconds", "1"} : QStringList{"--count", QString::number(kReadings)};

    const ProgramRun run = RunProgram(QStringList{"read", "COM2", "--json"} + end + row.options);

    EXPECT_EQ(run.exitCode, expected.empty() ? 1 : 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QByteArray());
    std::vector<QJsonObject> printed = JsonLines(run.out);
    static const QRegularExpression isoWithOffset(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)$)"));
    for (QJsonObject& record : printed) {
        EXPECT_TRUE(isoWithOffset.match(record.value(QStringLiteral("time")).toString()).hasMatch())
            << record.value(QStringLiteral("time")).toString().toStdString();
        record.remove(QStringLiteral("time"));
    }
    EXPECT_EQ(printed, expected);
    const int rate = row.options.contains("--rate") ? row.options[row.options.indexOf("--rate") + 1].toInt() : 9600;
    EXPECT_EQ(probetest::RatesTried(scale), std::vector<int>{rate});
}

INSTANTIATE_TEST_SUITE_P(Streams, Read, testing::ValuesIn(kReadCases), probetest::CaseName());

// The same readings for people and as CSV: one line each, the time first.
TEST_F(Read, PrintsForPeopleAndAsCsv)
{
    StreamingScale("US,NT,-0001.50kg\r\n");
    const ProgramRun people = RunProgram({"read", "COM2", "--count", "2"});
    const ProgramRun csv = RunProgram({"read", "COM2", "--count", "2", "--csv"});

    EXPECT_EQ(people.exitCode, 0) << people.err.toStdString();
    EXPECT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    static const QRegularExpression peopleLine(QStringLiteral(R"(^\d\d:\d\d:\d\d\.\d{3}  -1\.50 kg  motion net$)"));
    static const QRegularExpression csvLine(QStringLiteral(R"(^[-0-9T:.+Z]+,-1\.50,kg,motion net,Comma status line$)"));
    const QStringList peopleLines = QString::fromUtf8(people.out).split('\n', Qt::SkipEmptyParts);
    const QStringList csvLines = QString::fromUtf8(csv.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(peopleLines.size(), 2);
    ASSERT_EQ(csvLines.size(), 3);
    EXPECT_EQ(csvLines[0], "time,value,unit,status,format");
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(peopleLine.match(peopleLines[i]).hasMatch()) << peopleLines[i].toStdString();
        EXPECT_TRUE(csvLine.match(csvLines[i + 1]).hasMatch()) << csvLines[i + 1].toStdString();
    }
}

TEST_F(Read, APortThatDoesNotOpenIsAPortError)
{
    const ProgramRun run = RunProgram({"read", "COM7", "--count", "1"});

    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out, QByteArray());
    EXPECT_EQ(run.err, "Unable to open com port (win error code: 2)\n");
}

}  // namespace
