// What the layer does to a line: configured before the first read, given
// back as found, writes that never leave late, gone devices let go of.
#include "serial/ComPort.h"
#include "serial/PortNames.h"
#include "serial/SerialLink.h"
#include "tests/support/RawPty.h"
#include "tests/serial/SerialTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tools/devsim/Device.h"
#include "tools/devsim/Personalities.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace serial;
using testsupport::RawPty;
using testsupport::MillisecondsOf;
using testsupport::PumpUntil;

namespace {

// How many of this process's descriptors lead to `path` (a pty's node is
// "(deleted)" once its master is gone).
int DescriptorsOn(const QString& path)
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // System is needed because QDir otherwise leaves out dangling links, and the link to a deleted
    // pty node is one.
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n = ::readlink(fds.filePath(fd).toLocal8Bit().constData(), target, sizeof target);
        // readlink writes no terminating NUL, so its count sets the length. A failure returns -1
        // and becomes an empty text, which matches no path.
        const QString text = QString::fromLocal8Bit(target, n > 0 ? n : 0);
        count += text == path || text == path + " (deleted)";
    }
    return count;
}

class LineSafety : public ::testing::Test {
protected:
    testsupport::IsolatedEnvironment env;
    // Declared before the port, so it is destroyed after it: the slot below writes here for as
    // long as the port lives.
    QStringList errors;
    TComPort port;

    LineSafety()
    {
        QObject::connect(&port, &TComPort::ErrorRaised, [this](const QString& message) { errors << message; });
    }

    QByteArray ReadAll(int count, int timeoutMs) { return serialtest::ReadAll(port, count, timeoutMs); }
};

TEST_F(LineSafety, APortMovedOntoALineInKernelDefaultsIsRawBeforeItReads)
{
    RawPty first(env.PortsDir(), "COM1");
    RawPty second(env.PortsDir(), "COM2");
    second.SetKernelDefaults();
    port.SetPort("COM1");
    port.OpenPort();

    // As "Ładuj" and the settings dialog do: the move inside an update bracket.
    port.BeginUpdate();
    port.SetPort("COM2");
    // The bytes come while the bracket is still open, and the pump gives a premature read 300 ms
    // to show itself. Under the usual terminal defaults CR would turn into LF, 0x03 would act as
    // the interrupt character, and the input would be echoed.
    second.Send(QByteArray("\x41\x0D\x03", 3));
    PumpUntil([] { return false; }, 300);
    port.EndUpdate();

    EXPECT_EQ(ReadAll(3, 2000), QByteArray("A\r\x03", 3));
    EXPECT_EQ(second.Drain(200), QByteArray()) << "the line echoed or answered the device";
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(LineSafety, ClosingGivesTheLineBackAsItWasFound)
{
    struct Case {
        const char* who;
        std::function<void()> useAt2400;
    };
    const Case cases[] = {
        {"probe link",
         [] {
             // Nothing closes the link explicitly: its destructor at the end of this lambda must
             // restore the line.
             SerialLink link;
             link.OpenDevice("COM1");
             link.Configure(2400, 8, 'N', 0, false, false);
             ASSERT_EQ(link.LastErrorCode(), 0) << link.LastErrorText().toStdString();
         }},
        {"interactive port",
         [this] {
             port.SetBaudRate(br2400);
             // No name is set here, so the case relies on the port's default being COM1.
             port.OpenPort();
             port.ClosePort();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        RawPty pty(env.PortsDir(), "COM1");
        pty.SetKernelDefaults();
        // 1200 differs from the 2400 both cases set, so a speed left behind by either shows up
        // below.
        pty.SetSlaveSpeed(B1200);
        const termios before = pty.SlaveSettings();
        c.useAt2400();
        const termios after = pty.SlaveSettings();
        EXPECT_EQ(cfgetospeed(&after), B1200);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
    }
}

TEST_F(LineSafety, AWriteThatCannotLeaveWithinItsLimitNeverLeavesLater)
{
    RawPty pty(env.PortsDir(), "COM1");  // nobody reads the far end
    TComTimeouts t;
    // The limit is 0 * 1048576 + 300 = 300 ms whatever the size. A multiplier of just 1 would
    // stretch it to over 17 minutes.
    t.WriteTotalMultiplier = 0;
    t.WriteTotalConstant = 300;
    port.SetTimeouts(t);
    port.OpenPort();
    const QByteArray data(1024 * 1024, 'x');
    int sent = 0;
    const qint64 took = MillisecondsOf([&] { sent = port.WriteText(data); });
    EXPECT_GE(took, 250);
    EXPECT_LT(took, 5000);
    EXPECT_LT(sent, data.size());
    // What was not sent by the limit is gone, not waiting in a queue.
    const QByteArray arrived = pty.Drain(300);
    // Only an upper bound: more bytes than the write reported would mean that some left uncounted.
    // The second drain then catches any that leave late.
    EXPECT_LE(arrived.size(), sent);
    EXPECT_EQ(pty.Drain(300), QByteArray());
}

TEST_F(LineSafety, AGoneDeviceIsLetGoOfAtOnce)
{
    // The port: before anyone presses "Close".
    {
        RawPty pty(env.PortsDir(), "COM1");
        // Counted relative to a baseline, since the test's own pty object may hold the slave open
        // too.
        const int before = DescriptorsOn(pty.SlavePath());
        port.OpenPort();
        EXPECT_EQ(DescriptorsOn(pty.SlavePath()), before + 1);
        pty.Send("www");
        EXPECT_EQ(ReadAll(3, 3000), "www");
        pty.Vanish();
        ASSERT_TRUE(PumpUntil([&] { return !errors.isEmpty(); }, 5000));
        EXPECT_EQ(errors, QStringList{"ReadFile function failed (win error code: 5)"});
        EXPECT_EQ(DescriptorsOn(pty.SlavePath()), before);
        // Losing the device drops the descriptor but not the open state, so the port still has to
        // be closed.
        EXPECT_TRUE(port.Connected());
        port.ClosePort();
    }
    // The probe link: as soon as a read finds it gone.
    {
        RawPty pty(env.PortsDir(), "COM2");
        const int before = DescriptorsOn(pty.SlavePath());
        SerialLink link;
        link.OpenDevice("COM2");
        ASSERT_TRUE(link.IsOpen());
        EXPECT_EQ(DescriptorsOn(pty.SlavePath()), before + 1);
        pty.Send("vv");
        EXPECT_EQ(link.TakeCount(2, 2000), "vv");
        pty.Vanish();
        // The link is still in scope at the count below, so the failed read itself must have
        // released the descriptor, not the destructor.
        EXPECT_TRUE(link.TakeCount(1, 3000).isEmpty());
        EXPECT_EQ(DescriptorsOn(pty.SlavePath()), before);
    }
}

}  // namespace
