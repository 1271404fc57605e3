// What each port name reaches and what it is, read from a fake device tree;
// listing and describing open nothing; a by-id entry follows its adapter.
#include "serial/PortDescriptions.h"
#include "serial/PortNames.h"
#include "serial/SerialLink.h"
#include "tests/serial/FakeDeviceTree.h"
#include "tests/support/TestEnvironment.h"
#include "tools/devsim/Device.h"
#include "tools/devsim/Personalities.h"

#include <QFile>
#include <gtest/gtest.h>
#include <optional>
#include <sys/inotify.h>
#include <unistd.h>

using namespace serial;
using serialtest::FakeDeviceTree;

namespace {

const QString kFtdiById = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
// Has no serial number part, matching the adapter below that reports none.
const QString kCh340ById = "usb-1a86_USB_Serial-if00-port0";

// A bench machine: an FTDI adapter with a serial number, a CH340 without,
// a board that reports no strings at all, a UART, an empty UART slot and a
// pseudo-terminal.
void FillBench(FakeDeviceTree& fake)
{
    // The strings are maker, product, serial number, vendor id and product id, in that order; an
    // empty one stands for something the adapter does not report. The by-id name is optional, and
    // without it no stable name is described.
    fake.AddUsbAdapter("ttyUSB0", "1-1", {"FTDI", "FT232R USB UART", "A50285BI", "0403", "6001"}, kFtdiById);
    fake.AddUsbAdapter("ttyUSB1", "1-2", {"", "USB Serial", "", "1a86", "7523"}, kCh340ById);
    fake.AddUsbAdapter("ttyACM0", "1-3", {"", "", "", "2341", "0043"});
    // The last argument decides whether the slot counts: ttyS1 with 4 is listed as a UART, while
    // ttyS2 with 0 is an empty slot and must be treated as absent.
    fake.AddUart("ttyS1", 4);
    fake.AddUart("ttyS2", 0);
    fake.AddPseudoTerminal(3);
}

class PortDescriptions : public ::testing::Test {
protected:
    testsupport::IsolatedEnvironment env;
    FakeDeviceTree fake;

    PortDescriptions() { FillBench(fake); }
    void MapEntry(const QString& com, const QString& target) { ASSERT_TRUE(env.MapPort(com, target)); }
    // Describes against the fake tree, never the machine's own, and passes on "no such port" as
    // nullopt so that a test can tell it from an empty text.
    std::optional<QString> Text(const QString& name) const
    {
        const auto d = DescribePort(name, fake.Tree());
        return d ? std::optional(DescriptionText(*d)) : std::nullopt;
    }
};

TEST_F(PortDescriptions, EachKindOfDeviceBehindAMapEntry)
{
    MapEntry("COM5", fake.Path("/dev/ttyUSB0"));
    // The description must name the device the link leads to, /dev/ttyUSB1, and give the link
    // itself only as the stable name.
    MapEntry("COM6", fake.Path("/dev/serial/by-id/" + kCh340ById));  // pinned by its stable name
    MapEntry("COM11", fake.Path("/dev/ttyACM0"));
    MapEntry("COM2", fake.Path("/dev/ttyS1"));
    MapEntry("COM3", fake.Path("/dev/ttyS2"));
    MapEntry("COM20", fake.Path("/dev/pts/3"));
    MapEntry("COM21", fake.Path("/dev/ttyUSB9"));  // unplugged

    struct Case { const char* name; std::optional<QString> text; };
    // Whatever an adapter does not report is left out of its text. With no maker the product
    // stands alone, and with neither of them the ids take their place without parentheses, as in
    // "USB adapter 2341:0043".
    const Case cases[] = {
        {"COM5", "/dev/ttyUSB0: USB adapter FTDI FT232R USB UART (0403:6001), serial number A50285BI\n"
                 "stable name /dev/serial/by-id/" + kFtdiById},
        {"COM6", "/dev/ttyUSB1: USB adapter USB Serial (1a86:7523), no serial number\n"
                 "stable name /dev/serial/by-id/" + kCh340ById},
        {"COM11", "/dev/ttyACM0: USB adapter 2341:0043, no serial number"},
        {"COM2", "/dev/ttyS1: built-in UART"},
        {"COM3", std::nullopt},  // the driver found no UART in this slot
        {"COM20", "/dev/pts/3: pseudo-terminal"},
        {"COM21", std::nullopt},
        {"COM4", std::nullopt},  // no entry in an exclusive map
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(c.name), c.text);
    }
    // The order is that of strings, not numbers, so COM11 and COM20 come before COM5. COM3 and
    // COM21 are missing because nothing is behind them.
    EXPECT_EQ(ListPresentPorts(fake.Tree()), (QStringList{"COM11", "COM2", "COM20", "COM5", "COM6"}));

    const auto ftdi = DescribePort("COM5", fake.Tree());
    ASSERT_TRUE(ftdi.has_value());
    EXPECT_EQ(ftdi->kind, PortKind::UsbAdapter);
    EXPECT_EQ(ftdi->maker, "FTDI");
    EXPECT_EQ(ftdi->product, "FT232R USB UART");
    EXPECT_EQ(ftdi->serialNumber, "A50285BI");
    EXPECT_EQ(ftdi->byId, "/dev/serial/by-id/" + kFtdiById);
}

TEST_F(PortDescriptions, AnAdaptersOwnStringsReadAsPlainWordsOnOneLine)
{
    struct Case { const char* what; QString product; QString shown; };
    // Line breaks, tabs and U+2028 become a space, while the direction controls U+202E and U+2066
    // vanish without one. The long case is cut from 5000 characters to 64: 63 of them and an
    // ellipsis. Markup is left as it is.
    const Case cases[] = {
        {"a line of its own", "Serial\nstable name /dev/serial/by-id/forged", "Serial stable name /dev/serial/by-id/forged"},
        {"markup stays text", "<b>Serial</b>", "<b>Serial</b>"},
        {"bidi override", QStringLiteral(u"Serial\u202Elairesu\u2066"), "Seriallairesu"},
        {"tabs and separators", QStringLiteral(u"USB\tSerial\u2028Port"), "USB Serial Port"},
        {"long", QString(5000, QLatin1Char('x')), QString(63, QLatin1Char('x')) + QChar(0x2026)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A tree of its own for each case, because the fixture's tree already has a ttyUSB0 at
        // 1-1.
        FakeDeviceTree forged;
        // The same string serves as product and as serial number, so one pass checks both fields.
        forged.AddUsbAdapter("ttyUSB0", "1-1", {"Maker", c.product, c.product, "0403", "6001"}, kFtdiById);
        const auto d = DescribeDevice(forged.Path("/dev/ttyUSB0"), forged.Tree());
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->product, c.shown);
        EXPECT_EQ(d->serialNumber, c.shown);
        // The one line break is the one before the stable name.
        const QString text = DescriptionText(*d);
        // If the break in the first case got through, there would be three: one from the product,
        // one from the serial number and the real one.
        EXPECT_EQ(text.count(QLatin1Char('\n')), 1);
        EXPECT_TRUE(text.endsWith("\nstable name /dev/serial/by-id/" + kFtdiById)) << text.toStdString();
    }
}

TEST_F(PortDescriptions, DefaultMapListsOnlySlotsWithAUartBehindThem)
{
    // Without this variable the map is no longer exclusive: default COM names and plain device
    // paths are offered too. The empty configuration directory set below keeps the user's own map
    // entries out of the result.
    qunsetenv("ZORVALT_PORTS_DIR");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    fake.AddUart("ttyS3", 0);

    // COM names come first and device paths after them, each group in string order. The
    // pseudo-terminal is not offered, since no default entry leads to it, and neither are the
    // empty slots ttyS2 and ttyS3.
    EXPECT_EQ(ListPresentPorts(fake.Tree()),
              (QStringList{"COM11", "COM2", "COM5", "COM6", "/dev/ttyACM0", "/dev/ttyS1", "/dev/ttyUSB0", "/dev/ttyUSB1"}));
    EXPECT_EQ(Text("COM2"), "/dev/ttyS1: built-in UART");
    EXPECT_EQ(Text("/dev/ttyS1"), "/dev/ttyS1: built-in UART");
    EXPECT_EQ(Text("COM3"), std::nullopt);
    EXPECT_EQ(Text("COM4"), std::nullopt);
    EXPECT_EQ(Text("COM11"), "/dev/ttyACM0: USB adapter 2341:0043, no serial number");
    // The directory is deleted when the test ends, so the variable must not go on pointing at it.
    qunsetenv("XDG_CONFIG_HOME");
}

TEST_F(PortDescriptions, OtherTtyDevicesAreDescribedByTheirDriver)
{
    // The driver's name is found by following links: the tty's `device` leads to the device
    // directory, whose `driver` leads to a directory called rfcomm. That last path component is
    // the word shown in the text.
    fake.MakeDir("/sys/devices/virtual/bt/rfcomm0");
    fake.MakeDir("/sys/bus/bluetooth/drivers/rfcomm");
    fake.Link(fake.Path("/sys/bus/bluetooth/drivers/rfcomm"), "/sys/devices/virtual/bt/rfcomm0/driver");
    fake.MakeDir("/sys/class/tty/rfcomm0");
    fake.Link(fake.Path("/sys/devices/virtual/bt/rfcomm0"), "/sys/class/tty/rfcomm0/device");
    fake.AddNode("/dev/rfcomm0");
    EXPECT_EQ(Text("/dev/rfcomm0"), "/dev/rfcomm0: serial device, driver rfcomm");
}

// Opens of the watched files, as the kernel reports them.
class OpenCounter {
public:
    // Non-blocking, so that the read in Opens() fails once the queue is empty, which ends its loop
    // instead of hanging the test.
    OpenCounter() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenCounter() { ::close(fd_); }
    void Watch(const QString& path) { ASSERT_GE(inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN), 0); }
    // Reading uses up the events, so each call counts the opens since the call before. The kernel
    // may merge identical events that follow one another unread, so only zero against more than
    // zero is a dependable answer.
    int Opens() const
    {
        int opens = 0;
        // Aligned because the events are read in place through a cast. Each is a header followed
        // by `len` bytes of name, so the loop steps by both.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                ++opens;
        return opens;
    }

private:
    int fd_;
};

TEST_F(PortDescriptions, ListingAndDescribingOpenNoDevice)
{
    devsim::Device pty(env.PortsDir(), "COM9", devsim::MakeSilent());
    MapEntry("COM5", fake.Path("/dev/serial/by-id/" + kFtdiById));
    MapEntry("COM2", fake.Path("/dev/ttyS1"));
    MapEntry("COM3", fake.Path("/dev/ttyS2"));
    MapEntry("COM20", fake.Path("/dev/pts/3"));
    OpenCounter counter;
    // The watches must be in place before anything is listed, as inotify reports only what happens
    // after they are added.
    for (const char* node : {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyS1", "/dev/ttyS2", "/dev/pts/3"})
        counter.Watch(fake.Path(node));
    counter.Watch(pty.SlavePath());

    const QStringList listed = ListPresentPorts(fake.Tree());
    EXPECT_EQ(listed, (QStringList{"COM2", "COM20", "COM5"}));
    // Also describes names that the list leaves out: an empty slot, and adapters without a map
    // entry.
    for (const QString& name : listed + QStringList{"COM3", "/dev/ttyUSB1", "/dev/ttyACM0"})
        DescribePort(name, fake.Tree());
    // The pty is a real device: the system's own tree reaches it.
    EXPECT_TRUE(ListPresentPorts().contains("COM9"));
    // Only the device and its kind are set; the comparison also requires every other compared
    // field to be at its default.
    PortDescription ptyDescription;
    ptyDescription.device = pty.SlavePath();
    ptyDescription.kind = PortKind::PseudoTerminal;
    EXPECT_EQ(DescribeDevice(pty.SlavePath(), DeviceTree()), ptyDescription);
    EXPECT_EQ(Text("COM9"), std::nullopt) << "outside the fake tree";
    EXPECT_EQ(counter.Opens(), 0);

    EXPECT_TRUE(PortPresent("COM9"));  // the presence test does open: the counter sees it
    // Shows that the counter does see opens of this pty, without which the zero above would prove
    // nothing.
    EXPECT_GT(counter.Opens(), 0);
}

TEST_F(PortDescriptions, AByIdEntryReachesWhateverTheLinkPointsAtWhenOpened)
{
    // Two adapters on ptys; the by-id link moves from one to the other as
    // udev moves it when an adapter comes back under another device name.
    QTemporaryDir elsewhere;
    // Both live outside the map directory, so their COM1 and COM2 are not map entries and only
    // COM5 leads to them.
    devsim::Device first(elsewhere.path(), "COM1", devsim::MakeSilent());
    devsim::Device second(elsewhere.path(), "COM2", devsim::MakeSilent());
    const QString byId = fake.Path("/dev/serial/by-id/" + kFtdiById);
    // The link from FillBench has to go first, because QFile::link does not replace an existing
    // file.
    ASSERT_TRUE(QFile::remove(byId));
    ASSERT_TRUE(QFile::link(first.SlavePath(), byId));
    MapEntry("COM5", byId);

    // The link stays open until the device has the bytes: closing discards
    // what is still queued.
    const auto sendThrough = [](const QByteArray& bytes, devsim::Device& expected) {
        // A new link object for each call, so COM5 is resolved afresh and follows wherever the
        // by-id link points by then.
        SerialLink link;
        link.OpenDevice("COM5");
        ASSERT_EQ(link.LastErrorCode(), SerialLink::OK) << link.LastErrorText().toStdString();
        link.PutText(bytes);
        ASSERT_EQ(link.LastErrorCode(), SerialLink::OK) << link.LastErrorText().toStdString();
        EXPECT_TRUE(expected.WaitReceived(int(bytes.size()), 5000));
    };
    sendThrough("one", first);
    EXPECT_EQ(DescribePort("COM5")->device, first.SlavePath());

    ASSERT_TRUE(QFile::remove(byId));
    ASSERT_TRUE(QFile::link(second.SlavePath(), byId));
    sendThrough("two", second);
    EXPECT_EQ(first.Received(), "one");
    EXPECT_EQ(second.Received(), "two");
    EXPECT_EQ(DescribePort("COM5")->device, second.SlavePath());
}

}  // namespace
