// The zorvalt-devsim program as a person runs it.
#include "tests/devsim/SlaveEnd.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <bit>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One successful run: the options put before "echo", and where its link must show up under which
// name.
struct Run {
    QStringList args;
    QString portsDir;  // where the link must appear
    QString expectName;
};

// Starts the program, checks the announced link works as an echo device,
// stops it with SIGTERM and checks it cleaned up.
void RunEchoAndStop(const Run& run)
{
    QProcess process;
    process.start(DEVSIM_EXE, run.args + QStringList {"echo"});
    ASSERT_TRUE(process.waitForStarted(5000));
    QByteArray announced;
    // The announcement may arrive in pieces, so output is gathered until the newline; a wait that
    // runs out ends the loop and leaves the match below to fail.
    while (!announced.endsWith('\n') && process.waitForReadyRead(5000))
        announced += process.readAllStandardOutput();
    // Group 1 is the announced port name, group 2 the pty path that the link must point to.
    const auto match = QRegularExpression("^(COM\\d+) -> (/dev/pts/\\d+)\n$").match(QString::fromUtf8(announced));
    ASSERT_TRUE(match.hasMatch()) << announced.constData() << process.readAllStandardError().constData();
    EXPECT_EQ(match.captured(1), run.expectName);
    const QString link = QDir(run.portsDir).filePath(run.expectName);
    EXPECT_EQ(QFile::symLinkTarget(link), match.captured(2));

    {
        // The inner scope ends the program side's use of the port before the process is told to
        // stop.
        devsimtest::SlaveEnd slave(link);
        ASSERT_TRUE(slave.SetLine(9600));
        ASSERT_TRUE(slave.Write("ping\r\n"));
        EXPECT_EQ(slave.ReadUntil(6, 5000), "ping\r\n");
    }

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(5000));
    // A process killed by an unhandled SIGTERM would count as crashed, so a normal exit with code
    // 0 shows that the program caught the signal and ended by itself.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}

TEST(CommandLine, TakesTheFirstNameWithoutAnEntryFromTheEnvironmentsPortMap)
{
    testsupport::IsolatedEnvironment env;
    // A dangling link still counts as taken.
    ASSERT_EQ(::symlink("/nonexistent/tty", QFile::encodeName(QDir(env.PortsDir()).filePath("COM1")).constData()), 0);
    // COM1 is taken by the dangling link, so the first free name is COM2. The check after it makes
    // sure the cleanup left the foreign link alone.
    RunEchoAndStop({{}, env.PortsDir(), "COM2"});
    EXPECT_TRUE(QFileInfo(QDir(env.PortsDir()).filePath("COM1")).isSymLink());
}

TEST(CommandLine, TakesTheGivenNameInTheGivenDirectoryCreatingIt)
{
    testsupport::IsolatedEnvironment env;
    const QString dir = env.SettingsDir() + "/a/b/ports";
    // With mask 022 a plain mkdir with mode 0777 would yield 0755, so the 0700 expected below has
    // to come from the program itself. The mask belongs to the whole test process and is restored
    // even if the run fails, because a failed ASSERT inside RunEchoAndStop returns only from that
    // helper.
    const mode_t oldMask = ::umask(022);
    // The name is given in lower case and must be published as COM7.
    RunEchoAndStop({{"--ports", dir, "--name", "com7"}, dir, "COM7"});
    ::umask(oldMask);
    // Private whatever the umask: one of them may be the settings directory.
    for (const QString& made : {env.SettingsDir() + "/a", env.SettingsDir() + "/a/b", dir}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &st), 0);
        // The mask 07777 also covers the setuid, setgid and sticky bits, so none of those may be
        // set either.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << made.toStdString();
    }
}

TEST(CommandLine, KeepsAnEntryItDidNotMakeUnlessToldToReplaceIt)
{
    testsupport::IsolatedEnvironment env;
    const QString link = QDir(env.PortsDir()).filePath("COM1");
    ASSERT_TRUE(QFile::link("/dev/ttyUSB0", link));

    QProcess process;
    process.start(DEVSIM_EXE, {"--name", "COM1", "echo"});
    ASSERT_TRUE(process.waitForFinished(5000));
    // Exit code 1 stands for a refusal at run time; a bad command line ends with 2, as the next
    // test checks. The message has to name the option that would help.
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("--replace"));
    EXPECT_EQ(QFile::symLinkTarget(link), "/dev/ttyUSB0");

    // With --replace the same entry gives way to the device's link, and that link is gone again
    // after the stop.
    RunEchoAndStop({{"--name", "COM1", "--replace"}, env.PortsDir(), "COM1"});
}

TEST(CommandLine, RefusesABadCommandLineWithoutPublishingAnything)
{
    // Each row is one whole command line, the first being empty. Some rows fail by combination and
    // not by a bad word: --replace is accepted together with --name above but refused alone here.
    const QStringList bad[] = {
        {},
        {"bogus"},
        {"echo", "--frobnicate"},
        {"echo", "silent"},
        {"pos", "--rate", "5"},
        {"text", "--mode", "loud"},
        {"stream", "--pattern", "\\q"},
        {"stream", "--total", "-2"},
        {"pos", "--handshake", "256"},
        {"echo", "--name", "COM0"},
        {"echo", "--name", "COM257"},
        {"echo", "--name", "ttyS0"},
        {"echo", "--replace"},
        {"pos", "--frame", "comma"},
        {"scale", "--frame", "round"},
        {"scale", "--format", "9X1"},
        {"scale", "--weight", "1.234"},
        {"scale", "--unit", "stone"},
        {"scale", "--checksum"},
        {"scale", "--frame", "status-word", "--bad-checksum-every", "3"},
        {"scale", "--loads", "1,,2"},
    };
    for (const QStringList& args : bad) {
        // A fresh environment for each row, so an entry found in the ports directory can only come
        // from that row's run.
        testsupport::IsolatedEnvironment env;
        QProcess process;
        process.start(DEVSIM_EXE, args);
        ASSERT_TRUE(process.waitForFinished(5000)) << args.join(' ').toStdString();
        EXPECT_EQ(process.exitCode(), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(process.readAllStandardError().startsWith("zorvalt-devsim: ")) << args.join(' ').toStdString();
        EXPECT_TRUE(QDir(env.PortsDir()).isEmpty()) << args.join(' ').toStdString();
    }
}

TEST(CommandLine, PlaysAStreamingScaleAsTold)
{
    testsupport::IsolatedEnvironment env;
    QProcess process;
    // A weight of -1.5 with three decimals must appear as -001.500 in the frame below. The format
    // is given in lower case on purpose.
    process.start(DEVSIM_EXE, {"--name", "COM2", "scale", "--baud", "2400", "--format", "7e1", "--weight", "-1.5",
                               "--unit", "lb", "--decimals", "3"});
    // The first output is the sign that the port can be opened; the link is not touched before it.
    ASSERT_TRUE(process.waitForReadyRead(5000)) << process.readAllStandardError().constData();
    {
        devsimtest::SlaveEnd slave(QDir(env.PortsDir()).filePath("COM2"));
        ASSERT_TRUE(slave.SetLine(2400, 7, 'E'));
        // A pty keeps 8 data bits without parity: the even parity of each
        // character shows in its top bit, as on an 8N1 receiver.
        QByteArray frame;
        // Sets the top bit when the character has an odd number of ones: 'S' (0x53) has four and
        // stays, 'T' (0x54) has three and becomes 0xD4. The cast is needed because popcount takes
        // unsigned types only.
        for (const char c : QByteArray("ST,GS,-001.500lb\r\n"))
            frame += char(c | (std::popcount(static_cast<unsigned char>(c)) % 2 ? 0x80 : 0));
        // Nothing was written to the port, so two frames in a row, 36 bytes, show that the scale
        // sends repeatedly by itself.
        EXPECT_EQ(slave.ReadUntil(int(frame.size()) * 2, 5000), frame.repeated(2));
    }
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 0);
}

}  // namespace
