// zorvalt-probe as a script sees it: what each command line prints, on which
// stream, and its exit status, over a private port map of simulated devices.
#include "ProbeProgram.h"
#include "tests/probes/ProbeBench.h"
#include "tests/probes/SearchCases.h"

#include <functional>

namespace {

using probeclitest::ProgramRun;
using probeclitest::RunProgram;

// Each table row is one run of the probe program, checked for exit status, standard output and
// standard error. A row may first attach simulated devices through a member of the fixture, and
// this has to happen before the program starts, since the child process reads the fixture's port
// map. The attached device's path is known only at run time, so it is filled into the expected
// text after the run, while the system's own ports are filtered out of the real output. The class
// is declared ahead because the row type refers to it and its own base class needs the row type.
class Command;

struct CommandCase : probetest::NamedCase {
    QStringList arguments;
    // Puts the case's devices in the map; the first one's slave path stands
    // for %1 in `out`.
    std::function<devsim::Device*(Command&)> attach;
    // The rows expect 0 for help, a list or a scale found, 1 for a search that found nothing, and
    // 2 for a command line that is refused.
    int exitCode;
    QByteArray out;        // standard output exactly; for --help, how it starts
    QByteArray errStarts;  // how standard error starts; empty: nothing on it
};

class Command : public probetest::ProbeBench, public testing::WithParamInterface<CommandCase> {
public:
    // The scale sits at 4800 so that the rate matters: a search given 9600,4800 finds it at its
    // second rate, and one given only 9600 does not.
    devsim::Device* TextScaleOnCom2() { return &Attach(QStringLiteral("COM2"), probetest::TextScaleAt(4800)); }
    devsim::Device* PtyAndNetworkPort()
    {
        // COM4 exists only as a map entry, and the list shows its address as mapped. It is mapped
        // before COM2 is attached, yet the expected list has COM2 first. The pointer returned is
        // COM2's, the one device with a path to put in for %1.
        env.MapPort(QStringLiteral("COM4"), QStringLiteral("tcp://127.0.0.1:1"));
        return &Attach(QStringLiteral("COM2"), devsim::MakeSilent());
    }
};

// Ports of the system's own (device paths) are listed too; they are not the
// test's, and how wide their names are sets the list's column.
QByteArray WithoutSystemPorts(const QByteArray& out)
{
    QByteArray kept;
    for (const QByteArray& line : out.split('\n')) {
        // A system port is a line starting with a slash in the list for people, and a "port" value
        // starting with one in JSON. For the lines kept, simplified() squeezes the column padding
        // to single spaces, so the expected text is written with one space whatever the width.
        if (!line.startsWith('/') && !line.startsWith(' ') && !line.contains("\"port\":\"/"))
            kept += line.simplified() + '\n';
    }
    // Output that ends in a newline splits into one more, empty piece, which the loop turns into
    // an extra newline. "a\n" becomes "a\n\n" and is cut back to "a\n"; empty output becomes "\n"
    // and is cut back to nothing.
    kept.chop(1);
    return kept;
}

// This and the next constant must stay above the table: its rows copy them while it is
// initialized, and objects in one source file are initialized in the order they are defined.
const QByteArray kUsage = "zorvalt-probe: ";
const QByteArray kSearchingAll = [] {
    QByteArray lines;
    // A search without --ports announces COM1 to COM16 in turn, even with no device attached.
    for (int n = 1; n <= 16; ++n)
        lines += "Searching COM" + QByteArray::number(n) + '\n';
    return lines;
}();

// A nullptr in the third place makes an empty function, so no device is attached. Rows with status
// 2 leave the output empty, which demands that a refused command line prints nothing on standard
// output.
const CommandCase kCommandCases[] = {
    {{"Help"}, {"--help"}, nullptr, 0, {}, {}},
    {{"NoCommand"}, {}, nullptr, 2, {}, kUsage + "no command given"},
    {{"UnknownCommand"}, {"weigh"}, nullptr, 2, {}, kUsage + "unknown command: weigh"},
    {{"UnknownOption"}, {"list", "--verbose"}, nullptr, 2, {}, kUsage + "Unknown option 'verbose'."},
    {{"SearchWithoutKind"}, {"search"}, nullptr, 2, {}, kUsage + "search takes one of: pos, text"},
    {{"ListeningSearchNotHere"}, {"search", "listen"}, nullptr, 2, {}, kUsage + "search takes one of: pos, text"},
    {{"RateNotANumber"}, {"search", "pos", "--rates", "9600,fast"}, nullptr, 2, {}, kUsage + "--rates:"},
    {{"EmptyPortInList"}, {"search", "text", "--ports", "COM1,,COM3"}, nullptr, 2, {}, kUsage + "--ports:"},
    {{"ListTakesNoRates"}, {"list", "--rates", "9600"}, nullptr, 2, {}, kUsage + "--ports and --rates"},
    {{"ReadWithoutPort"}, {"read"}, nullptr, 2, {}, kUsage + "read takes one port"},
    {{"ReadCountAndSeconds"}, {"read", "COM1", "--count", "1", "--seconds", "1"}, nullptr, 2, {}, kUsage + "--count and --seconds"},
    {{"ReadBadFormat"}, {"read", "COM1", "--format", "9N1"}, nullptr, 2, {}, kUsage + "--format:"},
    {{"ReadUnknownDecoder"}, {"read", "COM1", "--decoder", "guess"}, nullptr, 2, {}, kUsage + "--decoder:"},
    {{"ReadZeroCount"}, {"read", "COM1", "--count", "0"}, nullptr, 2, {}, kUsage + "--count: a whole number above 0"},
    {{"ReadSecondsBeyondATimer"}, {"read", "COM1", "--seconds", "2000001"}, nullptr, 2, {}, kUsage + "--seconds: a whole number from 1 to 2000000"},
    {{"SearchTakesNoCsv"}, {"search", "pos", "--csv"}, nullptr, 2, {}, kUsage + "--csv belongs to read"},
    {{"JsonAndCsv"}, {"read", "COM1", "--json", "--csv"}, nullptr, 2, {}, kUsage + "--json and --csv"},
    {{"ListJson"}, {"list", "--json"}, &Command::PtyAndNetworkPort, 0,
     "{\"description\":\"%1: pseudo-terminal\",\"port\":\"COM2\"}\n"
     "{\"description\":\"network port tcp://127.0.0.1:1\",\"port\":\"COM4\"}\n", {}},
    {{"ListForPeople"}, {"list"}, &Command::PtyAndNetworkPort, 0,
     "COM2 %1: pseudo-terminal\nCOM4 network port tcp://127.0.0.1:1\n", {}},
    {{"FoundJson"}, {"search", "text", "--json"}, &Command::TextScaleOnCom2, 0,
     "{\"format\":\"8N1\",\"found\":true,\"port\":\"COM2\",\"rate\":4800,\"reply\":\"12345\"}\n", {}},
    {{"FoundForPeople"}, {"search", "text", "--ports", "COM3,COM2", "--rates", "9600,4800"}, &Command::TextScaleOnCom2, 0,
     "Searching COM3\nSearching COM2\nFound a scale on COM2 at 4800 baud, 8N1: 12345\n", {}},
    // Only the ports and rates given are tried: the scale's rate is not among them.
    {{"NotAmongTheRatesGiven"}, {"search", "text", "--ports", "COM2", "--rates", "9600", "--json"}, &Command::TextScaleOnCom2, 1,
     "{\"found\":false}\n", {}},
    {{"NothingPresentForPeople"}, {"search", "pos"}, nullptr, 1, kSearchingAll + "No scale found.\n", {}},
};

TEST_P(Command, PrintsAndExitsAsItShould)
{
    const CommandCase& row = GetParam();
    const devsim::Device* device = row.attach ? row.attach(*this) : nullptr;

    const ProgramRun run = RunProgram(row.arguments);

    EXPECT_EQ(run.exitCode, row.exitCode) << run.err.toStdString();
    // Every text starts with the empty one, so an empty prefix would accept any error output. It
    // is compared for equality instead.
    if (row.errStarts.isEmpty())
        EXPECT_EQ(run.err, QByteArray());
    else
        EXPECT_TRUE(run.err.startsWith(row.errStarts)) << run.err.toStdString();
    // The help row has an empty `out`, so it must return before the exact comparison below, which
    // would demand no output at all.
    if (row.arguments == QStringList{QStringLiteral("--help")}) {
        EXPECT_TRUE(run.out.startsWith("Usage: zorvalt-probe list")) << run.out.toStdString();
        return;
    }
    QByteArray expected = row.out;
    // Without a device there is no path to put in, and the expected text is compared as written.
    if (device)
        expected.replace("%1", device->SlavePath().toLocal8Bit());
    EXPECT_EQ(WithoutSystemPorts(run.out), expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, Command, testing::ValuesIn(kCommandCases), probetest::CaseName());

}  // namespace
