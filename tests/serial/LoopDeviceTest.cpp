// loop://NAME: the in-process device, at the seam and behind the names the
// program uses (a port name, a port-map link).
#include "serial/ComPort.h"
#include "serial/PortNames.h"
#include "serial/SerialLink.h"
#include "serial/backend/LoopDevice.h"
#include "tests/serial/SerialTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <QElapsedTimer>
#include <QThread>
#include <cerrno>
#include <gtest/gtest.h>
#include <thread>

using namespace serial;
using namespace serial::backend;

namespace {

// Far beyond what any of these waits takes on a loaded machine, and far
// below the waits it ends.
constexpr int kLongWaitMs = 20000;
constexpr int kEndedWithinMs = 10000;

// Callers that only need the device may leave out the error; `ignored` then takes it, so
// OpenDevice is handed a valid object either way. A refused open comes back as null.
std::unique_ptr<Device> Open(const std::string& name, Error* error = nullptr)
{
    Error ignored;
    return OpenDevice(name, error ? error : &ignored);
}

// Takes what one Read gives, at most 256 bytes, which is ample for the short texts used here.
// Having nothing to read counts as success with n at 0 and yields "", which the discard check
// relies on.
std::string ReadSome(Device& device)
{
    char chunk[256];
    std::size_t n = 0;
    EXPECT_EQ(device.Read(chunk, sizeof chunk, &n).code, 0);
    return std::string(chunk, n);
}

// How a wait that another thread ends came back, and after how long.
struct EndedWait {
    WaitResult result;
    qint64 ms;
};
// Runs `end` on a second thread while the calling thread sits in WaitReadable. The 50 ms pause
// gives the wait time to begin, so that `end` normally interrupts it instead of coming first.
template <typename End>
EndedWait WaitEndedBy(Device& device, End end, bool wantInput = true)
{
    QElapsedTimer timer;
    timer.start();
    std::thread ender([&] {
        QThread::msleep(50);
        end();
    });
    const WaitResult result = device.WaitReadable(kLongWaitMs, wantInput);
    // Joined before returning because the thread uses `end` by reference, and destroying a
    // std::thread that is still joinable terminates the program.
    ender.join();
    // The time is read after the join, so it holds the 50 ms pause and the run of `end` as well as
    // the wait; callers compare it only with a generous upper limit.
    return {result, timer.elapsed()};
}

TEST(LoopDevice, GivesBackWhatIsWrittenAndKeepsTheSettingsItWasGiven)
{
    // The test holds the far end under the bare name, while the program's side opens the same line
    // with the scheme in front.
    const auto line = LoopLine::Of("echo");
    const auto device = Open("loop://echo");
    ASSERT_TRUE(device);
    EXPECT_TRUE(line->IsOpen());
    EXPECT_FALSE(line->Settings()) << "nothing configured yet";

    LineSettings settings;
    settings.baud = 4800;
    settings.dataBits = 7;
    settings.parity = Parity::Even;
    settings.stopBits = StopBits::Two;
    settings.rtsCtsFlow = true;
    ASSERT_EQ(device->Configure(settings).code, 0);
    EXPECT_EQ(line->Settings(), settings);
    // Differs from the accepted settings in the baud rate alone, so EINVAL can only come from the
    // zero.
    LineSettings refused = settings;
    refused.baud = 0;
    EXPECT_EQ(device->Configure(refused).code, EINVAL);
    EXPECT_EQ(line->Settings(), settings) << "a refused setting leaves the line as it was";

    std::size_t sent = 0;
    // The explicit length is needed because the first byte is NUL: built from the literal alone,
    // the string would be empty. The other bytes are ones that line-ending translation or software
    // flow control would alter or swallow.
    const std::string bytes("\x00\xFF\r\n\x11", 5);
    ASSERT_EQ(device->WriteWithin(bytes.data(), bytes.size(), 1000, &sent).code, 0);
    EXPECT_EQ(sent, bytes.size());
    int waiting = 0;
    EXPECT_EQ(device->InputQueueCount(&waiting).code, 0);
    // All 5 bytes are already waiting as input and none are left on the output side, so a write
    // has come round by the time it returns.
    EXPECT_EQ(waiting, int(bytes.size()));
    EXPECT_EQ(device->OutputQueueCount(&waiting).code, 0);
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(device->WaitReadable(0), WaitResult::Readable);
    EXPECT_EQ(ReadSome(*device), bytes);
    // Written() keeps its record although the device has already read the same bytes back.
    EXPECT_EQ(line->Written(), bytes);

    line->Send("from the far end");
    EXPECT_EQ(device->Discard(Queue::Input).code, 0);
    EXPECT_EQ(ReadSome(*device), "") << "discarded";
}

TEST(LoopDevice, ModemLinesAreWhatTheTestSetsAndDtrRtsWhatThePortSets)
{
    const auto line = LoopLine::Of("lines");
    const auto device = Open("loop://lines");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->ReadModemLines(), ModemLines{});
    // One flag at a time shows up two lines that are swapped or tied together; the last case has
    // all four up at once.
    for (const ModemLines& lines : {ModemLines{true, false, false, false}, ModemLines{false, true, false, false},
                                    ModemLines{false, false, true, false}, ModemLines{false, false, false, true},
                                    ModemLines{true, true, true, true}}) {
        line->SetModemLines(lines);
        EXPECT_EQ(device->ReadModemLines(), lines);
    }
    EXPECT_EQ(device->SetDtr(true).code, 0);
    EXPECT_TRUE(line->Dtr());
    // Raising DTR must leave RTS alone, so RTS is checked before it is set itself.
    EXPECT_FALSE(line->Rts());
    EXPECT_EQ(device->SetRts(true).code, 0);
    EXPECT_TRUE(line->Rts());
    EXPECT_EQ(device->Close(true).code, 0);
    EXPECT_FALSE(line->Dtr()) << "dropped on close";
    EXPECT_FALSE(line->Rts()) << "dropped on close";
    EXPECT_FALSE(line->IsOpen());
}

TEST(LoopDevice, OneOpenAtATimeAndAMalformedNameIsAbsent)
{
    Error error;
    auto first = Open("loop://one", &error);
    ASSERT_TRUE(first);
    EXPECT_EQ(error.code, 0);
    EXPECT_FALSE(Open("LOOP://one", &error)) << "the scheme in any case is the same port";
    EXPECT_EQ(error.code, EWOULDBLOCK);
    EXPECT_TRUE(Open("loop://other", &error)) << "another name is another line";
    // `first` still exists after this; it is the Close, not the end of the object, that makes the
    // name free for the next open.
    first->Close(true);
    EXPECT_TRUE(Open("loop://one", &error));

    EXPECT_FALSE(Open("loop://", &error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_FALSE(IsSerialDevice("loop://"));
    EXPECT_TRUE(IsSerialDevice("loop://one"));
}

TEST(LoopDevice, WaitsAreBoundedAndAWakeEndsThemAtOnce)
{
    const auto device = Open("loop://waits");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->WaitReadable(0), WaitResult::TimedOut);
    QElapsedTimer timer;
    timer.start();
    // Only the upper side is checked: the result must be TimedOut, and a slow machine may take
    // longer than 100 ms without failing the test.
    EXPECT_EQ(device->WaitReadable(100), WaitResult::TimedOut);
    EXPECT_LT(timer.elapsed(), kEndedWithinMs) << "the wait has a limit";

    const EndedWait woken = WaitEndedBy(*device, [&] { device->Wake(); });
    EXPECT_EQ(woken.result, WaitResult::Woken);
    EXPECT_LT(woken.ms, kEndedWithinMs);
    EXPECT_EQ(device->WaitReadable(0), WaitResult::TimedOut) << "a wake is used up by the wait it ends";

    const EndedWait input = WaitEndedBy(*device, [&] { LoopLine::Of("waits")->Send("x"); });
    EXPECT_EQ(input.result, WaitResult::Readable);
    EXPECT_LT(input.ms, kEndedWithinMs);
    // The "x" sent above is still unread here, so with input wanted this wait would end Readable
    // at once.
    EXPECT_EQ(device->WaitReadable(50, false), WaitResult::TimedOut) << "without wanting input, input is no reason";
}

TEST(LoopDevice, ALineThatGoesAwayEndsEveryWaitAndIsAbsentUntilItComesBack)
{
    const auto line = LoopLine::Of("away");
    auto device = Open("loop://away");
    ASSERT_TRUE(device);
    // Left unread on purpose: it makes the wait below ambiguous, and later shows that pending
    // input does not outlive the line.
    line->Send("unread");

    const EndedWait gone = WaitEndedBy(*device, [&] {
        line->GoAway();
    }, true);
    // The input was there before: the wait may end Readable at once, and the
    // read then finds the device gone.
    EXPECT_TRUE(gone.result == WaitResult::Gone || gone.result == WaitResult::Readable);
    char byte = 0;
    std::size_t n = 0;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return device->Gone(); }, kEndedWithinMs));
    EXPECT_EQ(device->Read(&byte, 1, &n).code, EIO);
    EXPECT_EQ(n, 0u) << "what was not read is lost";
    // Gone wins now that the unread bytes are lost. Were they still counted as input, this would
    // say Readable.
    EXPECT_EQ(device->WaitReadable(kLongWaitMs), WaitResult::Gone);
    // Starts at 1 so that the 0 checked below must have been stored by WriteWithin and is not just
    // the initial value.
    std::size_t sent = 1;
    EXPECT_EQ(device->WriteWithin("x", 1, 100, &sent).code, EIO);
    EXPECT_EQ(sent, 0u);

    Error error;
    EXPECT_FALSE(IsSerialDevice("loop://away"));
    EXPECT_FALSE(Open("loop://away", &error));
    EXPECT_EQ(error.code, ENOENT);

    line->ComeBack();
    EXPECT_TRUE(IsSerialDevice("loop://away"));
    EXPECT_TRUE(device->Gone()) << "the device that went stays gone";
    // The old device is let go before the name is opened again, since a line takes one open at a
    // time.
    device->Release();
    auto back = Open("loop://away", &error);
    ASSERT_TRUE(back) << error.code;
    EXPECT_FALSE(back->Gone());
}

// No input is pending here, unlike in the test before, so the result must be exactly Gone. This
// line is left away at the end, as is `x` further down; a new test should use a line name that no
// other test uses.
TEST(LoopDevice, AWaitForInputEndsAtOnceWhenTheLineGoesAway)
{
    const auto line = LoopLine::Of("vanish");
    const auto device = Open("loop://vanish");
    ASSERT_TRUE(device);
    const EndedWait gone = WaitEndedBy(*device, [&] { line->GoAway(); });
    EXPECT_EQ(gone.result, WaitResult::Gone);
    EXPECT_LT(gone.ms, kEndedWithinMs);
}

class LoopPortNames : public ::testing::Test {
protected:
    testsupport::IsolatedEnvironment env;
    testsupport::RecordingServices services;
};

TEST_F(LoopPortNames, ALoopNameAndAPortMapLinkToOneAreAPortLikeAnyOther)
{
    ASSERT_TRUE(env.MapPort("COM9", "loop://x"));
    ASSERT_TRUE(env.MapPort("COM10", "loop://"));  // malformed: no line
    EXPECT_EQ(ResolvePortName("loop://x"), QStringLiteral("loop://x"));
    EXPECT_FALSE(ResolvePortName("loop://"));
    for (const char* name : {"loop://x", "COM9", "COM9:"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(PortPresent(name));
        const auto port = SchemePortOf(name);
        ASSERT_TRUE(port);
        EXPECT_EQ(port->name, QStringLiteral("loop://x"));
        EXPECT_EQ(port->kind, QStringLiteral("in-process loop device"));
    }
    EXPECT_FALSE(PortPresent("COM10"));
    EXPECT_FALSE(SchemePortOf("COM10"));
    // The list gives map entries, not their targets, and COM10 is left out because its link names
    // no line.
    EXPECT_EQ(ListPresentPorts(), QStringList{"COM9"});
    const auto line = LoopLine::Of("x");
    line->GoAway();
    EXPECT_FALSE(PortPresent("COM9"));
    EXPECT_TRUE(ListPresentPorts().isEmpty()) << "a line that is away is not offered";
}

TEST_F(LoopPortNames, TheInteractivePortOpensConfiguresAndEchoesThroughAMapLink)
{
    ASSERT_TRUE(env.MapPort("COM9", "loop://term"));
    const auto line = LoopLine::Of("term");
    line->SetModemLines({true, true, false, false});
    TComPort port;
    port.SetPort("COM9");
    port.SetBaudRate(br19200);
    port.OpenPort();
    ASSERT_TRUE(port.Connected());
    ASSERT_TRUE(line->Settings());
    EXPECT_EQ(line->Settings()->baud, 19200);
    EXPECT_TRUE(line->Dtr());
    // Six bytes: four letters, CR and LF. The loop hands the same six back, so the read below
    // waits for that count, for at most 5000 ms.
    EXPECT_EQ(port.WriteText("PING\r\n"), 6);
    EXPECT_EQ(serialtest::ReadAll(port, 6, 5000), QByteArray("PING\r\n"));
    port.ClosePort();
    EXPECT_FALSE(line->IsOpen());
}

}  // namespace
