// Ctrl-C during a search or a read: the program ends at once, says that
// nothing was found (or read), sends nothing more, and the line has its
// settings from before back.
#include "ProbeProgram.h"
#include "tests/probes/ProbeBench.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/RawPty.h"
#include "tests/support/WaitUntil.h"

#include <csignal>

namespace {

// "At once": far below one attempt at a rate, and the search asks at many.
constexpr int kEndsWithinMs = 1500;

struct InterruptCase : probetest::NamedCase {
    QString kind;
    QByteArray question;  // what the probe sends at each rate
    int rates;            // how many rates the whole search would try
};

const InterruptCase kInterruptCases[] = {
    {{"Pos"}, QStringLiteral("pos"), probetest::kIdentityFrame, 12},
    {{"Text"}, QStringLiteral("text"), probetest::kRendoCommand, 6},
};

class Interrupt : public testing::TestWithParam<InterruptCase> {};

bool SameLine(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag
        && cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

TEST_P(Interrupt, EndsAtOnceAndGivesTheLineBack)
{
    const InterruptCase& row = GetParam();
    const testsupport::IsolatedEnvironment env;
    testsupport::RawPty pty(env.PortsDir(), QStringLiteral("COM1"));
    pty.SetKernelDefaults();
    const termios before = pty.SlaveSettings();

    QProcess program;
    probeclitest::Start(program, {QStringLiteral("search"), row.kind, QStringLiteral("--json")});
    QByteArray received;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return (received += pty.Drain(0)).contains(row.question); }, 20000));
    ::kill(static_cast<pid_t>(program.processId()), SIGINT);
    const probeclitest::ProgramRun run = probeclitest::Finish(program, kEndsWithinMs);
    received += pty.Drain(50);

    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(run.out, "{\"found\":false,\"interrupted\":true}\n");
    EXPECT_EQ(run.err, QByteArray());
    EXPECT_TRUE(SameLine(pty.SlaveSettings(), before));
    // Whole questions only, and not the whole search's.
    const auto asked = received.size() / row.question.size();
    EXPECT_EQ(received, row.question.repeated(asked));
    EXPECT_LT(asked, row.rates);
}

INSTANTIATE_TEST_SUITE_P(Searches, Interrupt, testing::ValuesIn(kInterruptCases), probetest::CaseName());

TEST(InterruptRead, EndsAtOnceAndGivesTheLineBack)
{
    const testsupport::IsolatedEnvironment env;
    testsupport::RawPty pty(env.PortsDir(), QStringLiteral("COM1"));
    pty.SetKernelDefaults();
    const termios before = pty.SlaveSettings();

    QProcess program;
    probeclitest::Start(program, {QStringLiteral("read"), QStringLiteral("COM1"), QStringLiteral("--rate"), QStringLiteral("4800")});
    // Reading once the program has set the line up.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !SameLine(pty.SlaveSettings(), before); }, 20000));
    ::kill(static_cast<pid_t>(program.processId()), SIGINT);
    const probeclitest::ProgramRun run = probeclitest::Finish(program, kEndsWithinMs);

    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(run.out, QByteArray());
    EXPECT_EQ(run.err, QByteArray());
    EXPECT_TRUE(SameLine(pty.SlaveSettings(), before));
}

}  // namespace
