/*
 * Checks how port names turn into devices and which names are refused. Except for the last test,
 * which drops ZORVALT_PORTS_DIR to reach the default map, the tests plant entries in the
 * environment's own map directory and then resolve, list, probe or open them. Simulated devices
 * stand behind the entries that must work; plain files, dangling links and the console stand
 * behind those that must not. Listing has to agree with what can be opened, yet must not connect
 * to a network port.
 */
#include "serial/PortNames.h"
#include "serial/SerialLink.h"
#include "tests/net/LoopbackListener.h"
#include "tests/support/TestEnvironment.h"
#include "tools/devsim/Device.h"
#include "tools/devsim/Personalities.h"

#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace serial;

namespace {

class PortNames : public ::testing::Test {
protected:
    testsupport::IsolatedEnvironment env;
    void Link(const QString& com, const QString& target) { ASSERT_TRUE(env.MapPort(com, target)); }
};

TEST_F(PortNames, NamesThatAreNeverADevice)
{
    QFile plain(env.PortsDir() + "/plain.txt");
    // Opening creates the file. Without it COM7 would dangle like COM8 and give ENOENT instead of
    // ENOTTY.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    Link("COM7", plain.fileName());
    Link("COM8", env.PortsDir() + "/nowhere");

    using enum serial::backend::ErrorKind;
    struct Case { const char* name; int error; serial::backend::ErrorKind kind; };
    // COM0 and COM257 lie just outside 1 to 256, and ttyS0 lacks its /dev/ path. Only COM7 reaches
    // something that exists, hence its different error.
    const Case cases[] = {
        {"", ENOENT, Absent},      {"COM0", ENOENT, Absent},  {"COM257", ENOENT, Absent},
        {"LPT1", ENOENT, Absent},  {"ttyS0", ENOENT, Absent},
        {"COM1", ENOENT, Absent},  // no entry in an exclusive map
        {"COM7", ENOTTY, NotATerminal},  // opens, but is no terminal: never configured
        {"COM8", ENOENT, Absent},  // dangling entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serial::backend::Error error;
        EXPECT_FALSE(OpenNamedDevice(c.name, &error));
        EXPECT_EQ(error.code, c.error);
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_FALSE(PortPresent(c.name));
    }
    serial::backend::Error error;
    // The same file by its own path is refused in the same way, so the check does not depend on
    // the map.
    EXPECT_FALSE(OpenNamedDevice(plain.fileName(), &error));
    EXPECT_EQ(error.code, ENOTTY);
    EXPECT_EQ(error.kind, NotATerminal);
}

TEST_F(PortNames, ComNamesInAnyCaseWithOptionalColon)
{
    devsim::Device dev(env.PortsDir(), "COM12", devsim::MakeSilent());
    for (const char* name : {"COM12", "com12", "Com12:", "COM12:"}) {
        SCOPED_TRACE(name);
        const auto path = ResolvePortName(name);
        ASSERT_TRUE(path.has_value());
        EXPECT_TRUE(PortPresent(name));
    }
    EXPECT_TRUE(PortPresent(dev.SlavePath()));
    EXPECT_EQ(ListPresentPorts(), QStringList{"COM12"});
}

TEST_F(PortNames, MapEntriesLinkedToNetworkNamesAreListedWithoutConnecting)
{
    nettest::LoopbackListener server;
    ASSERT_NE(server.Port(), 0);
    // The links carry the listener's real port, so a listing that connected would leave a
    // connection for the Accept below to find.
    Link("COM7", QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.Port()));
    Link("COM8", QStringLiteral("tcp://[::1]:%1").arg(server.Port()));
    Link("COM9", "tcp://no port");       // malformed: no port at all
    Link("COM10", "rfc2217://[::1]:0");  // likewise
    devsim::Device dev(env.PortsDir(), "COM12", devsim::MakeSilent());
    EXPECT_EQ(ListPresentPorts(), (QStringList{"COM12", "COM7", "COM8"}));
    EXPECT_LT(server.Accept(0), 0) << "listing connected to the server";
}

TEST_F(PortNames, ConsoleIsNeverOpened)
{
    // A COM entry that points at the console is absent, whatever it is.
    Link("COM3", "/dev/console");
    EXPECT_FALSE(ResolvePortName("COM3").has_value());
    EXPECT_FALSE(PortPresent("COM3"));
    EXPECT_FALSE(PortPresent("/dev/console"));

    QFile active("/sys/class/tty/console/active");
    if (active.open(QIODevice::ReadOnly)) {
        for (const QByteArray& tty : active.readAll().simplified().split(' ')) {
            // An empty list still splits into one empty item, which would otherwise be checked as
            // the path "/dev/".
            if (tty.isEmpty())
                continue;
            const QString path = "/dev/" + QString::fromLatin1(tty);
            SCOPED_TRACE(path.toStdString());
            EXPECT_TRUE(IsSystemConsole(path));
            EXPECT_FALSE(ResolvePortName(path).has_value());
            EXPECT_FALSE(ResolvePortName(path + QChar(0)).has_value());  // open(2) stops at the NUL
        }
    }
}

TEST_F(PortNames, HeldDeviceIsBusyEvenWithinOneProcess)
{
    devsim::Device dev(env.PortsDir(), "COM1", devsim::MakeSilent());
    serial::backend::Error error;
    auto held = OpenNamedDevice("COM1", &error);
    ASSERT_TRUE(held) << error.code;
    // flock holds even for root, for whom TIOCEXCL alone does not.
    serial::backend::Error second;
    EXPECT_FALSE(OpenNamedDevice("COM1", &second));
    EXPECT_EQ(second.code, EWOULDBLOCK);
    EXPECT_EQ(second.kind, serial::backend::ErrorKind::Busy);
    EXPECT_FALSE(PortPresent("COM1:"));
    // Destroying the device gives up its hold; until then even this process is refused a second
    // open.
    held.reset();
    EXPECT_TRUE(PortPresent("COM1:"));
    // The presence test itself leaves the port free.
    EXPECT_TRUE(PortPresent("COM1:"));
}

TEST_F(PortNames, DefaultMapWhenNoMapDirectoryIsForced)
{
    qunsetenv("ZORVALT_PORTS_DIR");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    struct Case { const char* name; const char* device; };
    // The pairs are the ends of each range: COM5 to COM10 are ttyUSB0 to ttyUSB5 (10 - 5 = 5), and
    // COM11 to COM16 are ttyACM0 to ttyACM5. COM17 is the first number past them.
    const Case cases[] = {{"COM2", "/dev/ttyS1"},   {"COM5", "/dev/ttyUSB0"}, {"COM10", "/dev/ttyUSB5"},
                          {"COM11", "/dev/ttyACM0"}, {"COM16", "/dev/ttyACM5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = ResolvePortName(c.name);
        // Which device is the console depends on the machine; where it is one of these, its COM
        // name must resolve to nothing. Otherwise the path is expected whether or not the device
        // is plugged in.
        if (IsSystemConsole(c.device))
            EXPECT_FALSE(path.has_value());
        else
            EXPECT_EQ(path.value_or(""), QString(c.device));
    }
    EXPECT_FALSE(ResolvePortName("COM17").has_value());
    EXPECT_EQ(PortMapDirectory(), config.path() + "/zorvalt/ports");
    qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
