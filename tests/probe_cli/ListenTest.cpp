// zorvalt-probe search listen against a simulated scale that streams on a
// pseudo-terminal: it finds the port and rate without writing a byte, and
// says what it found as a script reads it.
#include "ProbeProgram.h"
#include "tests/probes/ProbeBench.h"
#include "tools/devsim/Personalities.h"

namespace {

using probeclitest::JsonLines;
using probeclitest::RunProgram;

// Runs the real program as a listening search, once with a scale streaming on the second of three
// ports and once with only a silent device. The fixture's devices must be attached before each
// run, and they record what reaches them, which is how the first test shows that listening sends
// nothing.
class Listen : public probetest::ProbeBench {};

TEST_F(Listen, FindsTheStreamingScaleAndWritesNothing)
{
    devsim::StreamingScaleOptions options;
    options.line = {4800, 8, 'N', 1};
    // The weight is given without a decimal point; 1234 is expected back as the reading "12.34" in
    // kg.
    options.weight = 1234;
    devsim::Device& quiet = Attach(QStringLiteral("COM1"), devsim::MakeSilent());
    devsim::Device& scale = Attach(QStringLiteral("COM2"), devsim::MakeStreamingScale(options));

    // The scale is at neither the first port nor the first rate given, so the search has to get
    // past silent COM1 and past 9600.
    const auto run = RunProgram({"search", "listen", "--ports", "COM1,COM2,COM3", "--rates", "9600,4800", "--json"});

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto lines = JsonLines(run.out);
    // A progress line would count here as an empty object, so one line means the result stands
    // alone. The assertion also guards front() below.
    ASSERT_EQ(lines.size(), 1u) << run.out.toStdString();
    const QJsonObject& found = lines.front();
    EXPECT_TRUE(found.value("found").toBool());
    EXPECT_EQ(found.value("port").toString(), "COM2");
    EXPECT_EQ(found.value("rate").toInt(), 4800);
    EXPECT_EQ(found.value("format").toString(), "8N1");
    EXPECT_EQ(found.value("decoder").toString(), "Comma status line");
    EXPECT_EQ(found.value("reading").toObject().value("value").toString(), "12.34");
    EXPECT_EQ(found.value("reading").toObject().value("unit").toString(), "kg");
    EXPECT_EQ(scale.Received(), QByteArray());
    EXPECT_EQ(quiet.Received(), QByteArray());
}

TEST_F(Listen, TellsPeopleWhereItListensAndThatNothingStreams)
{
    Attach(QStringLiteral("COM1"), devsim::MakeSilent());

    const auto run = RunProgram({"search", "listen", "--ports", "COM1", "--rates", "9600,2400", "--formats", "7E1"});

    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    // Progress goes to standard output, one line for each rate in the order given.
    EXPECT_EQ(run.out, "Listening on COM1 at 9600 baud, 8N1\nListening on COM1 at 2400 baud, 8N1\nNo scale found.\n");
    EXPECT_EQ(run.err, QByteArray());
}

}  // namespace
