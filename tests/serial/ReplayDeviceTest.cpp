// replay://PATH: a file of received bytes played as a device sends them.
#include "serial/ComPort.h"
#include "serial/PortNames.h"
#include "serial/SerialLink.h"
#include "serial/backend/ReplayDevice.h"
#include "tests/serial/SerialTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <gtest/gtest.h>
#include <thread>

using namespace serial;
using namespace serial::backend;

namespace {

// Far beyond what a replay here takes on a loaded machine.
constexpr int kGenerousMs = 20000;

// Each test gets its own port map, its own services and a temporary folder for the replayed files.
// Members go away in reverse order, so the folder is removed first and the environment is restored
// last.
class Replay : public ::testing::Test {
protected:
    testsupport::IsolatedEnvironment env;
    testsupport::RecordingServices services;
    QTemporaryDir dir;

    // A file as "Save Log…" writes one: the received bytes as they came.
    QString Saved(const QByteArray& bytes, const QString& fileName = QStringLiteral("log.bin"))
    {
        // The QFile closes when this function returns, which flushes the bytes to disk, so a
        // device opened on the returned name finds the whole file. Saving again under the same
        // name replaces the old content.
        QFile file(dir.filePath(fileName));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QStringLiteral("replay://") + file.fileName();
    }

    // 3 * 256 counted bytes plus 14 of text make 782. Three of them are NUL, so a reader that
    // drops NULs ends with 779.
    static QByteArray EveryByteValue()
    {
        QByteArray bytes;
        for (int i = 0; i < 3; ++i)
            for (int v = 0; v < 256; ++v)
                bytes.append(char(v));
        return bytes + "\r\n  1.234 kg\r\n";
    }

    // Everything the device gives until `count` bytes came or the limit passed.
    static std::string ReadUntil(Device& device, std::size_t count, int limitMs)
    {
        std::string got;
        QElapsedTimer timer;
        timer.start();
        // The limit is looked at between waits of 100 ms, so a call may overrun it by about that
        // much. A wait that times out is not an error here: Read is still called and must return
        // code 0, with n left at or set to 0. As a chunk holds up to 4096 bytes, the result can be
        // longer than `count`, which lets a test notice surplus bytes.
        while (got.size() < count && timer.elapsed() < limitMs) {
            device.WaitReadable(100);
            char chunk[4096];
            std::size_t n = 0;
            EXPECT_EQ(device.Read(chunk, sizeof chunk, &n).code, 0);
            got.append(chunk, n);
        }
        return got;
    }
};

TEST_F(Replay, ASavedLogComesBackExactlyThroughTheInteractivePort)
{
    const QByteArray bytes = EveryByteValue();
    ASSERT_TRUE(env.MapPort("COM4", Saved(bytes)));
    TComPort port;
    port.SetPort("COM4");
    port.SetBaudRate(br115200);
    port.OpenPort();
    ASSERT_TRUE(port.Connected()) << services.errors.join('\n').toStdString();
    EXPECT_EQ(port.WriteText("ignored"), 7) << "writes are taken";
    // The port drops received NULs, from this device as from any other.
    const QByteArray expected = QByteArray(bytes).replace('\0', QByteArray());
    // The seven bytes written above would show up if echoed, either inside this comparison or as
    // the extra byte asked for next.
    EXPECT_EQ(serialtest::ReadAll(port, int(expected.size()), kGenerousMs), expected) << "no echo";
    EXPECT_EQ(port.ReadText(1), QByteArray()) << "nothing more";
    port.ClosePort();
}

TEST_F(Replay, TheDeviceGivesExactlyTheFileAndThenStaysOpenAndSilent)
{
    const QByteArray bytes = EveryByteValue();
    Error error;
    const auto device = OpenDevice(Saved(bytes).toStdString(), &error);
    ASSERT_TRUE(device) << error.code;
    LineSettings fast;
    fast.baud = 115200;
    ASSERT_EQ(device->Configure(fast).code, 0);
    // One byte more than the file holds is asked for, so the loop runs its full 2000 ms and would
    // catch a byte too many. At 115200 baud and ten bits a byte, 782 bytes need only about 68 ms.
    EXPECT_EQ(ReadUntil(*device, std::size_t(bytes.size()) + 1, 2000), bytes.toStdString());
    EXPECT_EQ(device->WaitReadable(200), WaitResult::TimedOut);
    EXPECT_FALSE(device->Gone());
    int waiting = -1;
    EXPECT_EQ(device->InputQueueCount(&waiting).code, 0);
    EXPECT_EQ(waiting, 0);

    QElapsedTimer timer;
    timer.start();
    std::thread waker([&] {
        QThread::msleep(50);
        device->Wake();
    });
    // The wait has to be ended by the other thread. If the wake-up got lost, it would run for 60
    // s, give another result and break the 20 s bound below. The thread is joined before the
    // fixture goes on, since destroying a joinable std::thread ends the program.
    EXPECT_EQ(device->WaitReadable(60000), WaitResult::Woken);
    waker.join();
    EXPECT_LT(timer.elapsed(), kGenerousMs);
}

// The bytes come no faster than the line set on the port carries them:
// baud / (start + data + parity + stop bits) a second.
struct Pace {
    const char* name;
    int baud;
    int dataBits;
    Parity parity;
    StopBits stopBits;
    // Sized so that each case lasts about a second: 120 bytes at 120 a second take 1.0 s, 240
    // bytes at 2400 / 11 a second take 1.1 s.
    int bytes;
    // Worked out by hand: 1200 / (1 + 8 + 0 + 1) = 120, and 2400 / (1 + 7 + 1 + 2) = 2400 / 11,
    // about 218.
    double perSecond;
};

class ReplayPace : public Replay, public ::testing::WithParamInterface<Pace> {};

TEST_P(ReplayPace, TheWholeFileTakesAtLeastWhatTheLineNeeds)
{
    const Pace& pace = GetParam();
    LineSettings settings;
    settings.baud = pace.baud;
    settings.dataBits = pace.dataBits;
    settings.parity = pace.parity;
    settings.stopBits = pace.stopBits;
    EXPECT_DOUBLE_EQ(CharactersPerSecond(settings), pace.perSecond);

    const QByteArray bytes(pace.bytes, 'w');
    // Started before the device is opened, so setup can only add to the measured time and cannot
    // make the replay look too fast.
    QElapsedTimer timer;
    timer.start();
    Error error;
    const auto device = OpenDevice(Saved(bytes).toStdString(), &error);
    ASSERT_TRUE(device) << error.code;
    ASSERT_EQ(device->Configure(settings).code, 0);
    const std::string got = ReadUntil(*device, std::size_t(bytes.size()), kGenerousMs);
    const double neededMs = 1000.0 * pace.bytes / pace.perSecond;
    EXPECT_EQ(got.size(), std::size_t(bytes.size()));
    // The lower bound is the real check, with a tenth of slack: 900 ms for the first case, 990 ms
    // for the second. The upper one only catches a replay that hangs.
    EXPECT_GE(double(timer.elapsed()), 0.9 * neededMs) << "faster than the line";
    EXPECT_LT(double(timer.elapsed()), neededMs + kGenerousMs);
}

INSTANTIATE_TEST_SUITE_P(Lines, ReplayPace,
                         ::testing::Values(Pace{"At1200_8N1", 1200, 8, Parity::None, StopBits::One, 120, 120.0},
                                           Pace{"At2400_7E2", 2400, 7, Parity::Even, StopBits::Two, 240, 2400.0 / 11}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Replay, AFileThatIsNotThereOrNoPlainFileIsAbsent)
{
    ASSERT_TRUE(env.MapPort("COM5", "replay://" + dir.filePath("missing.bin")));
    // A missing file, a folder, an empty path and a mapped port whose target is missing must all
    // look the same to a caller.
    const QString cases[] = {"replay://" + dir.filePath("missing.bin"), "replay://" + dir.path(), "replay://", "COM5"};
    for (const QString& name : cases) {
        SCOPED_TRACE(name.toStdString());
        serial::backend::Error error;
        EXPECT_FALSE(OpenNamedDevice(name, &error));
        EXPECT_EQ(error.code, ENOENT);
        EXPECT_FALSE(PortPresent(name));
    }
    // COM5 is in the port map, yet an entry whose file is missing is not listed.
    EXPECT_TRUE(ListPresentPorts().isEmpty());

    TComPort port;
    port.SetPort("COM5");
    try {
        port.OpenPort();
        ADD_FAILURE() << "opened";
    } catch (const EComPort& e) {
        EXPECT_STREQ(e.what(), "Unable to open com port (win error code: 2)");
    }
    EXPECT_FALSE(port.Connected());

    // Creates the very file COM5 has been mapped to since the start. The map is not touched again,
    // so presence must be looked up afresh and not remembered from the failed attempts.
    Saved("x", "missing.bin");
    EXPECT_TRUE(PortPresent("COM5")) << "there once the file is";
    EXPECT_EQ(ListPresentPorts(), QStringList{"COM5"});
    const auto described = SchemePortOf("COM5");
    ASSERT_TRUE(described);
    EXPECT_EQ(described->kind, QStringLiteral("replay of received bytes"));
}

}  // namespace
