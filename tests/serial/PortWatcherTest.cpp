// The watcher on a fake device tree: adapters plugged and pulled, udev's
// by-id links and folders coming and going, and the port map edited.
#include "serial/PortWatcher.h"
#include "tests/serial/FakeDeviceTree.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace serial;
using serialtest::FakeDeviceTree;
using testsupport::PumpUntil;

namespace {

// Far above the watcher's settling time, far below a hung test.
constexpr int kSignalBoundMs = 3000;

class PortWatcherTest : public ::testing::Test {
protected:
    testsupport::IsolatedEnvironment env;
    FakeDeviceTree fake;
    PortWatcher watcher{fake.Tree()};
    int signals_ = 0;

    PortWatcherTest() { QObject::connect(&watcher, &PortWatcher::changed, [this] { ++signals_; }); }

    // True when `change` is followed by a changed() signal within the bound.
    bool Signals(const std::function<void()>& change)
    {
        const int before = signals_;
        change();
        return PumpUntil([&] { return signals_ > before; }, kSignalBoundMs);
    }
    void Plug()
    {
        ASSERT_TRUE(Signals([&] { fake.AddNode("/dev/ttyUSB0"); })) << "device node added";
        // udev makes /dev/serial/by-id with the first adapter, then the link.
        ASSERT_TRUE(Signals([&] { fake.MakeDir("/dev/serial/by-id"); })) << "by-id folder made";
        ASSERT_TRUE(Signals([&] { fake.Link("../../ttyUSB0", "/dev/serial/by-id/usb-FTDI-port0"); }))
            << "by-id link added";
    }
    void Pull()
    {
        ASSERT_TRUE(Signals([&] { fake.Remove("/dev/serial/by-id/usb-FTDI-port0"); })) << "by-id link removed";
        // and removes the folders it leaves empty
        ASSERT_TRUE(Signals([&] {
            ASSERT_TRUE(QDir(fake.Path("/dev/serial/by-id")).removeRecursively());
            ASSERT_TRUE(QDir(fake.Path("/dev/serial")).removeRecursively());
        })) << "by-id folder removed";
        ASSERT_TRUE(Signals([&] { fake.Remove("/dev/ttyUSB0"); })) << "device node removed";
    }
};

TEST_F(PortWatcherTest, SeesAnAdapterPluggedPulledAndPluggedAgain)
{
    Plug();
    Pull();
    Plug();  // the by-id folder is watched again once it is back
}

TEST_F(PortWatcherTest, SeesThePortMapEdited)
{
    EXPECT_TRUE(Signals([&] { QFile::link(fake.Path("/dev/ttyS1"), env.PortsDir() + "/COM3"); })) << "entry added";
    EXPECT_TRUE(Signals([&] { QFile::remove(env.PortsDir() + "/COM3"); })) << "entry removed";
}

TEST_F(PortWatcherTest, ABurstOfChangesIsOneSignal)
{
    ASSERT_TRUE(Signals([&] {
        for (int n = 0; n < 5; ++n)
            fake.AddNode("/dev/ttyUSB" + QString::number(n));
    }));
    PumpUntil([] { return false; }, 500);
    EXPECT_EQ(signals_, 1);
}

TEST_F(PortWatcherTest, NothingChangedNothingSignalled)
{
    PumpUntil([] { return false; }, 500);
    EXPECT_EQ(signals_, 0);
}

}  // namespace
