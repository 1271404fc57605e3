// Storing the port's settings and loading them back, against hand-written
// settings files and simulated devices.
#include "serial/ComPort.h"
#include "serial/SerialLink.h"
#include "tests/store/FileFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "tools/devsim/Device.h"
#include "tools/devsim/Personalities.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <ostream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace serial;
using storetest::ReadBytes;
using storetest::ReadObject;
using storetest::WriteBytes;

namespace {

// Moves settings between a TComPort, JSON settings files and simulated devices, and checks what
// each side holds afterwards. Most tests put a Settings value into the port with Apply, store or
// load under one key, and compare SettingsOf with the expected value. Load and Store turn an
// EComPort into its text, so an empty string means success. The fixture's port, its event list and
// its settings directory are shared within a test; a test that needs another directory sets
// ZORVALT_SETTINGS_DIR before it calls the store. Tests with an open port also check which open
// and close events were raised and what line the device sees.
const QString kKeyText = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Quelt");
// The root name in kKeyText picks the file, HKEY_LOCAL_MACHINE.json. The rest, with "\ComPort"
// appended, is the name of a single member in that file, not a chain of nested objects.
const QString kKeyPath = QStringLiteral("Software\\Quelt\\ComPort");

// The settings the store deals in.
struct Settings {
    QString port;
    TBaudRate rate = br9600;
    int customRate = 9600;
    TDataBits dataBits = dbEight;
    TStopBits stopBits = sbOneStopBit;
    TParityBits parity = prNone;
    TComFlowControl flow;
    // Compares the whole flow structure, not just its named choice, so two states that both count
    // as custom can still differ.
    bool operator==(const Settings&) const = default;
};

// gtest finds this by argument-dependent lookup, so a failed comparison prints readable settings;
// the round-trip test also uses it for its trace.
std::ostream& operator<<(std::ostream& out, const Settings& s)
{
    const TComFlowControl& f = s.flow;
    return out << '"' << s.port.toStdString() << "\" rate " << s.rate << " custom " << s.customRate << " data "
               << s.dataBits << " stop " << s.stopBits << " parity " << s.parity << " flow{rts " << f.ControlRTS
               << " cts " << f.OutCTSFlow << " xon " << f.XonXoffIn << f.XonXoffOut << " dtr " << f.ControlDTR << '}';
}

// The initializers follow the member order of Settings and must be changed together with it. Of
// the parity settings only Bits is taken, so differences in the others go unnoticed here.
Settings SettingsOf(const TComPort& port)
{
    return {port.Port(),     port.BaudRate(),     port.CustomBaudRate(), port.DataBits(),
            port.StopBits(), port.Parity().Bits, port.FlowControl()};
}

// Sets the fields one by one with no update around them. The tests call it only while the port is
// closed, so no device sees the states in between.
void Apply(TComPort& port, const Settings& s)
{
    port.SetPort(s.port);
    port.SetBaudRate(s.rate);
    port.SetCustomBaudRate(s.customRate);
    port.SetDataBits(s.dataBits);
    port.SetStopBits(s.stopBits);
    // SetParity takes the whole structure, so the current one is read first and the fields other
    // than Bits keep their values.
    TComParity parity = port.Parity();
    parity.Bits = s.parity;
    port.SetParity(parity);
    port.SetFlowControl(s.flow);
}

// Lays a named choice over base, so whatever the choice does not set stays as base had it. Loading
// is expected to do the same to the port's current flow settings.
TComFlowControl Flow(TFlowControl choice, TComFlowControl base = {})
{
    base.SetFlowControl(choice);
    return base;
}

// Flow settings that match no named choice.
TComFlowControl CustomFlow()
{
    TComFlowControl flow;
    flow.ControlRTS = rtsEnable;
    flow.ControlDTR = dtrHandshake;
    return flow;
}

class SettingsStoreTest : public ::testing::Test {
protected:
    // Declared first, so it is set up before the port and destroyed after it.
    testsupport::IsolatedEnvironment env;
    // Collects the error texts that ui::RunHandler shows, which the corrupt-file test reads back.
    testsupport::RecordingServices services;
    QStringList events;  // outlives the port, whose destructor may still close
    TComPort port;

    // Only the fixture's own port records events; the separate loader ports in some tests leave
    // the list alone.
    SettingsStoreTest()
    {
        port.OnAfterOpen = [this] { events << QStringLiteral("open"); };
        port.OnAfterClose = [this] { events << QStringLiteral("close"); };
    }

    // Built from env, not from ZORVALT_SETTINGS_DIR. A test that points the variable elsewhere has
    // to build its own path.
    QString MachineFile() const { return env.SettingsDir() + QStringLiteral("/HKEY_LOCAL_MACHINE.json"); }

    // A settings file holding only our key with these values (JSON object text).
    void WriteKey(const QByteArray& values)
    {
        // The four backslashes in the source become two in the JSON text, which parse to the
        // single one in kKeyPath. The values are pasted in as they are, so a test can supply a
        // wrong type.
        WriteBytes(MachineFile(), "{\"Software\\\\Quelt\\\\ComPort\": " + values + "}");
    }

    // The error a call raised, empty when none; a store or load error never
    // carries a system error number.
    template <typename F>
    QString ErrorOf(F&& call)
    {
        // Only EComPort is caught; another exception leaves the helper and fails the test. The
        // check on WinCode makes this unsuitable for errors from opening a port, which carry a
        // positive number.
        try {
            call();
        } catch (const EComPort& e) {
            EXPECT_EQ(e.WinCode(), -1);
            return QString::fromUtf8(e.what());
        }
        return {};
    }
    QString Load() { return ErrorOf([&] { port.LoadFromRegistry(kKeyText); }); }
    QString Store() { return ErrorOf([&] { port.SaveToRegistry(kKeyText); }); }

    // The test body holds the result as a local, so the device is destroyed before the fixture's
    // port.
    std::unique_ptr<devsim::Device> Device(const QString& com)
    {
        return std::make_unique<devsim::Device>(env.PortsDir(), com, devsim::MakeSilent());
    }
};

// A state far from every fallback, for ports that load.
const Settings kBefore{QStringLiteral("COM3"), br19200, 4321, dbSix, sbTwoStopBits, prOdd, Flow(fcHardware)};

TEST_F(SettingsStoreTest, EverySettingComesBackAfterAStore)
{
    // One custom rate and three enumerated ones. The enumerated cases carry 9600 as custom rate
    // while the loader starts with 777, so a custom rate that slipped through would show.
    const Settings cases[] = {
        {QStringLiteral("COM7"), brCustom, 12345, dbFive, sbOne5StopBits, prMark, Flow(fcHardware)},
        {QStringLiteral("/dev/ttyUSB3"), br256000, 9600, dbSeven, sbTwoStopBits, prOdd, Flow(fcSoftware)},
        {QStringLiteral("COM16"), br110, 9600, dbSix, sbOneStopBit, prSpace, Flow(fcNone)},
        {QStringLiteral("COM1"), br14400, 9600, dbEight, sbTwoStopBits, prEven, Flow(fcNone)},
    };
    for (const Settings& stored : cases) {
        SCOPED_TRACE(testing::Message() << stored);
        Apply(port, stored);
        ASSERT_EQ(Store(), QString());

        // A second port with other values, so that a match can only have come from the file.
        TComPort loader;
        // Flow settings outside the named choices are the loader's own.
        const Settings before{QStringLiteral("COM2"), br600, 777, dbEight, sbOneStopBit, prNone, CustomFlow()};
        Apply(loader, before);
        ASSERT_EQ(ErrorOf([&] { loader.LoadFromRegistry(kKeyText); }), QString());

        Settings expected = stored;
        // Only the named choice is stored. For COM7 that is hardware flow control, laid over the
        // loader's CustomFlow fields rather than over defaults.
        expected.flow = Flow(stored.flow.GetFlowControl(), before.flow);
        // With br256000 the loader keeps its 777; with brCustom it takes the stored 12345.
        if (stored.rate != brCustom)
            expected.customRate = before.customRate;
        EXPECT_EQ(SettingsOf(loader), expected);
    }
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(SettingsStoreTest, TheFileHoldsTheSevenValuesUnderTheKey)
{
    Apply(port, {QStringLiteral("COM7"), brCustom, 12345, dbFive, sbOne5StopBits, prMark, Flow(fcHardware)});
    ASSERT_EQ(Store(), QString());
    // Compared as a whole object, so an extra value or key fails as surely as a missing one. The
    // custom rate is the one number; the other six are texts.
    const QJsonObject expected{{kKeyPath, QJsonObject{
        {QStringLiteral("Port"), QStringLiteral("COM7")},
        {QStringLiteral("BaudRate"), QStringLiteral("Custom")},
        {QStringLiteral("CustomBaudRate"), 12345},
        {QStringLiteral("StopBits"), QStringLiteral("1.5")},
        {QStringLiteral("DataBits"), QStringLiteral("5")},
        {QStringLiteral("Parity"), QStringLiteral("Mark")},
        {QStringLiteral("FlowControl"), QStringLiteral("Hardware")},
    }}};
    EXPECT_EQ(ReadObject(MachineFile()), expected);
    // Hidden files are listed too, so a temporary or lock file left beside the settings would fail
    // the test.
    EXPECT_EQ(QDir(env.SettingsDir()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("HKEY_LOCAL_MACHINE.json")});

    // Any other root name means the current user; no custom rate is written
    // for an enumerated rate.
    Apply(port, {QStringLiteral("COM2"), br57600, 12345, dbEight, sbTwoStopBits, prSpace, CustomFlow()});
    // The trailing backslash must not double: "Software\Other\" gives the key
    // "Software\Other\ComPort".
    ASSERT_EQ(ErrorOf([&] { port.SaveToRegistry(QStringLiteral("SOFTWARE_ROOT\\Software\\Other\\")); }), QString());
    const QJsonObject user{{QStringLiteral("Software\\Other\\ComPort"), QJsonObject{
        {QStringLiteral("Port"), QStringLiteral("COM2")},
        {QStringLiteral("BaudRate"), QStringLiteral("57600")},
        {QStringLiteral("StopBits"), QStringLiteral("2")},
        {QStringLiteral("DataBits"), QStringLiteral("8")},
        {QStringLiteral("Parity"), QStringLiteral("Space")},
        {QStringLiteral("FlowControl"), QStringLiteral("Custom")},
    }}};
    EXPECT_EQ(ReadObject(env.SettingsDir() + QStringLiteral("/HKEY_CURRENT_USER.json")), user);
    // Storing under the other root went to its own file and left this one as it was.
    EXPECT_EQ(ReadObject(MachineFile()), expected);
}

TEST_F(SettingsStoreTest, AnEarlierCustomRateStaysInTheKeyAndIsIgnored)
{
    Apply(port, {QStringLiteral("COM4"), brCustom, 12345, dbEight, sbOneStopBit, prNone, Flow(fcNone)});
    ASSERT_EQ(Store(), QString());
    // Only the rate changes. The next store writes "9600" but no custom rate, and since it merges
    // into the existing key, the 12345 from the first store stays.
    port.SetBaudRate(br9600);
    ASSERT_EQ(Store(), QString());
    // Raw bytes, not parsed values, so a change in layout or order would show as well.
    const QByteArray once = ReadBytes(MachineFile());
    ASSERT_EQ(Store(), QString());
    EXPECT_EQ(ReadBytes(MachineFile()), once);  // storing again changes nothing

    const QJsonObject key = ReadObject(MachineFile()).value(kKeyPath).toObject();
    EXPECT_EQ(key.value(QStringLiteral("BaudRate")), QJsonValue(QStringLiteral("9600")));
    EXPECT_EQ(key.value(QStringLiteral("CustomBaudRate")), QJsonValue(12345));

    TComPort loader;
    // Differs from the 12345 in the file, so a loader that read the leftover value would be
    // caught.
    loader.SetCustomBaudRate(777);
    ASSERT_EQ(ErrorOf([&] { loader.LoadFromRegistry(kKeyText); }), QString());
    EXPECT_EQ(loader.BaudRate(), br9600);
    EXPECT_EQ(loader.CustomBaudRate(), 777);
}

TEST_F(SettingsStoreTest, MissingAndUnmatchedTextsFallBack)
{
    struct Case {
        const char* values;
        Settings expected;
    };
    const TComFlowControl kept = kBefore.flow;
    // A missing or unmatched text gives an empty port name, 9600 baud, 8 data bits, 1 stop bit or
    // no parity. The custom rate and flow control have no such fallback and stay as the port had
    // them: 4321 and kBefore's flow. In the second case "4000" is no known rate, so br19200
    // becomes br9600, and "Both" leaves the flow alone.
    const Case cases[] = {
        {"{}", {"", br9600, 4321, dbEight, sbOneStopBit, prNone, kept}},
        {R"({"Port": "COM5", "BaudRate": "4000", "StopBits": "3", "DataBits": "9", "Parity": "none",
             "FlowControl": "Both"})",
         {"COM5", br9600, 4321, dbEight, sbOneStopBit, prNone, kept}},
        {R"({"Port": "com5:", "BaudRate": "cUsToM", "CustomBaudRate": 250000, "StopBits": "1.5",
             "DataBits": "7", "Parity": "sPaCe", "FlowControl": "software"})",
         {"com5:", brCustom, 250000, dbSeven, sbOne5StopBits, prSpace, Flow(fcSoftware, kept)}},
        // The custom rate is read only for a custom rate, so its type does not matter here.
        {R"({"BaudRate": "115200", "CustomBaudRate": "junk", "FlowControl": "NONE"})",
         {"", br115200, 4321, dbEight, sbOneStopBit, prNone, Flow(fcNone, kept)}},
        {R"({"Port": "COM6", "FlowControl": "Custom"})", {"COM6", br9600, 4321, dbEight, sbOneStopBit, prNone, kept}},
        // Value names match without regard to case, as in the registry.
        {R"({"port": "COM6", "BAUDRATE": "38400", "parity": "Even"})",
         {"COM6", br38400, 4321, dbEight, sbOneStopBit, prEven, kept}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        // Set anew for each case, or a value left by the last one could pass for a fallback.
        Apply(port, kBefore);
        WriteKey(c.values);
        EXPECT_EQ(Load(), QString());
        EXPECT_EQ(SettingsOf(port), c.expected);
    }
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(SettingsStoreTest, ABadValueFailsTheLoadAndKeepsWhatWasSetBefore)
{
    struct Case {
        const char* values;
        Settings expected;
    };
    const Settings& b = kBefore;
    // Values are read and applied in a fixed order: port, rate, custom rate, stop bits, data bits,
    // parity, flow control. A bad one ends the load there, so each expected state holds exactly
    // what came before it.
    const Settings portSet{"COM5", b.rate, b.customRate, b.dataBits, b.stopBits, b.parity, b.flow};
    // The rate is already brCustom when its number turns out missing or bad, so the port pairs it
    // with the old 4321. A missing custom rate is an error, unlike other missing values.
    const Settings customSet{"COM5", brCustom, b.customRate, b.dataBits, b.stopBits, b.parity, b.flow};
    // In the first case the port name is bad, so even the valid "600" after it is not applied.
    // Among the custom rates, 4294967296 is 2^32, one more than 32 bits hold, while 3000000000
    // fits in 32 unsigned bits but exceeds 2147483647.
    const Case cases[] = {
        {R"({"Port": 5, "BaudRate": "600"})", b},
        {R"({"Port": "COM5", "BaudRate": 9600})", portSet},
        {R"({"Port": "COM5", "BaudRate": "CUSTOM"})", customSet},
        {R"({"Port": "COM5", "BaudRate": "Custom", "CustomBaudRate": "12345"})", customSet},
        {R"({"Port": "COM5", "BaudRate": "Custom", "CustomBaudRate": -1})", customSet},
        {R"({"Port": "COM5", "BaudRate": "Custom", "CustomBaudRate": 1.5})", customSet},
        {R"({"Port": "COM5", "BaudRate": "Custom", "CustomBaudRate": 4294967296})", customSet},
        {R"({"Port": "COM5", "BaudRate": "Custom", "CustomBaudRate": null})", customSet},
        // 32-bit values that are no rate: zero, and above the largest int.
        {R"({"Port": "COM5", "BaudRate": "Custom", "CustomBaudRate": 0})", customSet},
        {R"({"Port": "COM5", "BaudRate": "Custom", "CustomBaudRate": 3000000000})", customSet},
        {R"({"Port": "COM5", "BaudRate": "600", "StopBits": null})",
         {"COM5", br600, b.customRate, b.dataBits, b.stopBits, b.parity, b.flow}},
        {R"({"Port": "COM5", "BaudRate": "600", "StopBits": "2", "DataBits": ["7"]})",
         {"COM5", br600, b.customRate, b.dataBits, sbTwoStopBits, b.parity, b.flow}},
        {R"({"Port": "COM5", "BaudRate": "600", "StopBits": "2", "DataBits": "7", "Parity": {}})",
         {"COM5", br600, b.customRate, dbSeven, sbTwoStopBits, b.parity, b.flow}},
        {R"({"Port": "COM5", "BaudRate": "600", "StopBits": "2", "DataBits": "7", "Parity": "Even",
             "FlowControl": true})",
         {"COM5", br600, b.customRate, dbSeven, sbTwoStopBits, prEven, b.flow}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        Apply(port, kBefore);
        WriteKey(c.values);
        // Taken before the load, to show that a failed load does not write to the file.
        const QByteArray file = ReadBytes(MachineFile());
        EXPECT_EQ(Load(), QStringLiteral("Failed to load settings"));
        EXPECT_EQ(SettingsOf(port), c.expected);
        EXPECT_EQ(ReadBytes(MachineFile()), file);
    }
}

TEST_F(SettingsStoreTest, ACorruptFileIsNeitherReadNorOverwritten)
{
    // Cut off after a complete Port value. COM9 could be picked out of it, but the port must stay
    // on COM3.
    const QByteArray corrupt = "{\"Software\\\\Quelt\\\\ComPort\": {\"Port\": \"COM9\",";
    WriteBytes(MachineFile(), corrupt);
    Apply(port, kBefore);

    // Goes through the handler wrapper instead of ErrorOf, so the exception ends up as the message
    // a user would see, here with a full stop added.
    ui::RunHandler([&] { port.LoadFromRegistry(kKeyText); });
    ui::RunHandler([&] { port.SaveToRegistry(kKeyText); });
    EXPECT_EQ(services.errors,
              QStringList({QStringLiteral("Failed to load settings."), QStringLiteral("Failed to store settings.")}));
    EXPECT_EQ(SettingsOf(port), kBefore);
    EXPECT_EQ(ReadBytes(MachineFile()), corrupt);
}

TEST_F(SettingsStoreTest, StoringFailsWhereNoFileCanBeMade)
{
    // A plain file stands where a directory is needed, so nothing can be created beneath it,
    // whatever rights the test runs with.
    const QString blocker = env.SettingsDir() + QStringLiteral("/plain-file");
    WriteBytes(blocker, "x");
    qputenv("ZORVALT_SETTINGS_DIR", (blocker + QStringLiteral("/zorvalt")).toLocal8Bit());
    EXPECT_EQ(Store(), QStringLiteral("Failed to store settings"));

    // Loading there finds every value missing, which is no failure.
    Apply(port, kBefore);
    // A location that does not exist counts as an empty key. The port still changes: COM3 becomes
    // an empty name and br19200 becomes br9600.
    EXPECT_EQ(Load(), QString());
    EXPECT_EQ(SettingsOf(port), (Settings{"", br9600, 4321, dbEight, sbOneStopBit, prNone, kBefore.flow}));
}

TEST_F(SettingsStoreTest, LoadingWhereNothingWasStoredLeavesAPortThatCannotOpen)
{
    Apply(port, kBefore);
    EXPECT_EQ(Load(), QString());
    EXPECT_EQ(SettingsOf(port), (Settings{"", br9600, 4321, dbEight, sbOneStopBit, prNone, kBefore.flow}));
    // The key is created, empty.
    EXPECT_EQ(ReadObject(MachineFile()), QJsonObject({{kKeyPath, QJsonObject()}}));

    // Not done through ErrorOf, since opening fails with a system error number and that helper
    // expects -1.
    try {
        port.OpenPort();
        ADD_FAILURE() << "opened";
    } catch (const EComPort& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Unable to open com port (win error code: ")))
            << e.what();
        EXPECT_GT(e.WinCode(), 0);
    }
    EXPECT_FALSE(port.Connected());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(SettingsStoreTest, LoadingWhereNothingWasStoredClosesAnOpenPortForGood)
{
    // The port is never given a name in this test, so it opens under its default, which has to be
    // COM1.
    auto dev = Device(QStringLiteral("COM1"));
    port.OpenPort();
    // Drops the "open" event, leaving only what the load causes.
    events.clear();

    // The missing name falls back to an empty one, so the port closes and cannot open again. That
    // failure is reported as a failed load, not with the text of OpenPort.
    EXPECT_EQ(Load(), QStringLiteral("Failed to load settings"));
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(port.Port(), QString());
    EXPECT_EQ(events, QStringList{QStringLiteral("close")});
    // PortPresent is false while a port is held open, so true means the device was let go.
    EXPECT_TRUE(PortPresent(QStringLiteral("COM1")));  // released
}

TEST_F(SettingsStoreTest, LoadingAnotherPortNameReopensOnTheStoredDevice)
{
    auto first = Device(QStringLiteral("COM2"));
    auto second = Device(QStringLiteral("COM3"));
    port.SetPort(QStringLiteral("COM2"));
    port.OpenPort();
    events.clear();

    // The name and the line settings change in one load, and the event check below expects just
    // one close and one open for all of them.
    WriteKey(R"({"Port": "COM3", "BaudRate": "19200", "StopBits": "2", "DataBits": "7", "Parity": "Even"})");
    EXPECT_EQ(Load(), QString());
    EXPECT_EQ(events, QStringList({QStringLiteral("close"), QStringLiteral("open")}));
    // The device reports 8 data bits and no parity although 7 and even were loaded, so those two
    // are checked on the port instead.
    EXPECT_TRUE(port.Connected());
    // A pty shows only the rate and the stop bits.
    EXPECT_EQ(second->CurrentLine(), (devsim::Line{19200, 8, 'N', 2}));
    EXPECT_EQ(port.DataBits(), dbSeven);
    EXPECT_EQ(port.Parity().Bits, prEven);
    EXPECT_TRUE(PortPresent(QStringLiteral("COM2")));
    EXPECT_FALSE(PortPresent(QStringLiteral("COM3")));
}

TEST_F(SettingsStoreTest, AFailedLoadStillEndsTheUpdateOnAnOpenPort)
{
    auto dev = Device(QStringLiteral("COM1"));
    port.OpenPort();
    events.clear();

    // The number 5 where a text belongs stops the load after the stop bits. The parity behind it
    // is never read, which is why the port keeps prNone.
    WriteKey(R"({"Port": "COM1", "BaudRate": "38400", "StopBits": "2", "DataBits": 5, "Parity": "Odd"})");
    EXPECT_EQ(Load(), QStringLiteral("Failed to load settings"));
    // What was set before the failure reached the device when the load ended...
    EXPECT_EQ(dev->CurrentLine(), (devsim::Line{38400, 8, 'N', 2}));
    EXPECT_EQ(port.Parity().Bits, prNone);
    // ...and the port is out of the update: a change now takes effect at once.
    port.SetBaudRate(br4800);
    // If the failed load had left the update open, the new rate would be held back and the device
    // would still show 38400.
    EXPECT_EQ(dev->CurrentLine().baud, 4800);
    EXPECT_TRUE(port.Connected());
    // The stored name is the one already open, so the settings change without a close and reopen.
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(SettingsStoreTest, ASettingTheOpenDeviceRefusesFailsTheLoad)
{
    auto dev = Device(QStringLiteral("COM1"));
    port.OpenPort();
    // The device goes away; the port has not handled that yet and still
    // counts as open, so the settings reach a device that refuses them.
    dev->Vanish();
    // Loading before the device is really gone could still succeed, so the test waits for it.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return dev->Vanished(); }, 2000));

    // Both values are valid, so the failure can only come from applying them to the device.
    WriteKey(R"({"Port": "COM1", "BaudRate": "19200"})");
    EXPECT_EQ(Load(), QStringLiteral("Failed to load settings"));
    // The port keeps the new rate even though the device never took it.
    EXPECT_EQ(port.BaudRate(), br19200);
}

TEST_F(SettingsStoreTest, StoringLeavesAnOpenPortAlone)
{
    auto dev = Device(QStringLiteral("COM1"));
    Apply(port, {QStringLiteral("COM1"), br19200, 9600, dbSeven, sbTwoStopBits, prEven, Flow(fcNone)});
    port.OpenPort();
    events.clear();
    // Taken after opening, since opening itself sets the line.
    const devsim::Line line = dev->CurrentLine();
    // The history of rates would also reveal a change that was undone before the check, which the
    // current line alone would hide.
    const std::vector<int> rates = dev->RatesSeen();

    ASSERT_EQ(Store(), QString());
    // Makes the second store fail, because a failed store must not disturb the port either.
    WriteBytes(MachineFile(), "garbage");
    EXPECT_EQ(Store(), QStringLiteral("Failed to store settings"));

    EXPECT_TRUE(port.Connected());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(dev->CurrentLine(), line);
    EXPECT_EQ(dev->RatesSeen(), rates);
}

const QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The directory's permissions as the owner's and everybody's bits; Qt adds
// the "user" bits of whoever asks.
QFile::Permissions ModeOf(const QString& path)
{
    return QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

TEST_F(SettingsStoreTest, ADirectoryOthersCanChangeIsNeitherReadNorWritten)
{
    struct Case {
        const char* what;
        QFile::Permissions mode;
        bool ownedByNobody;
    };
    // The last case keeps the private mode, so the owner alone must be reason enough to refuse the
    // directory.
    const Case cases[] = {
        {"writable by the group", kOwnerOnly | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup, false},
        {"writable by all", kOwnerOnly | QFile::WriteOther | QFile::ExeOther, false},
        {"another user's", kOwnerOnly, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own directory, created by the first store while it is still
        // acceptable. There is then a real file that a wrong read or write would touch.
        const QString dir = env.SettingsDir() + QStringLiteral("/") + QString::fromUtf8(c.what);
        qputenv("ZORVALT_SETTINGS_DIR", dir.toLocal8Bit());
        // Differs from kBefore in port and rate, so both a load and an overwrite that should have
        // been refused would show.
        Apply(port, {QStringLiteral("COM7"), br4800, 9600, dbEight, sbOneStopBit, prNone, Flow(fcNone)});
        ASSERT_EQ(Store(), QString());
        const QString file = dir + QStringLiteral("/HKEY_LOCAL_MACHINE.json");
        const QByteArray stored = ReadBytes(file);

        if (c.ownedByNobody) {
            const passwd* nobody = ::getpwnam("nobody");
            // Giving a directory away takes root. Without it just this case is passed over;
            // GTEST_SKIP would mark the whole test as skipped.
            if (::geteuid() != 0 || !nobody) {
                std::cout << "[ SKIPPED  ] " << c.what << ": needs root to give the directory away\n";
                continue;
            }
            ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        ASSERT_TRUE(QFile::setPermissions(dir, c.mode));

        Apply(port, kBefore);
        EXPECT_EQ(Load(), QStringLiteral("Failed to load settings"));
        EXPECT_EQ(SettingsOf(port), kBefore);
        EXPECT_EQ(Store(), QStringLiteral("Failed to store settings"));
        EXPECT_EQ(ReadBytes(file), stored);
        // A refused store must leave no lock or temporary file behind either.
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("HKEY_LOCAL_MACHINE.json")});
        // The store refuses the directory as it finds it and does not tighten the permissions
        // itself.
        EXPECT_EQ(ModeOf(dir), c.mode);
    }
}

TEST_F(SettingsStoreTest, ASettingsFileThatIsALinkIsRefusedAndWhatItPointsAtStaysUntouched)
{
    // Lies outside the settings directory, so following the link would reach a file the store has
    // no business with.
    const QString other = env.PortsDir() + QStringLiteral("/other.json");
    const QByteArray otherBytes = R"({"Software\\Quelt\\ComPort": {"Port": "COM9"}})";
    // An unusual mode, 0604, so that a reset to something like 0600 would be noticed.
    const QFile::Permissions otherMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther;
    const struct {
        const char* what;
        // With no target the link dangles, and a store that followed it would create the file.
        bool targetExists;
    } cases[] = {{"a file", true}, {"nothing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(other);
        // Removes the link itself, not what it points at. On the first round there is nothing to
        // remove, so the result is not checked.
        QFile::remove(MachineFile());
        if (c.targetExists) {
            WriteBytes(other, otherBytes);
            ASSERT_TRUE(QFile::setPermissions(other, otherMode));
        }
        ASSERT_TRUE(QFile::link(other, MachineFile()));

        Apply(port, kBefore);
        EXPECT_EQ(Load(), QStringLiteral("Failed to load settings"));
        EXPECT_EQ(SettingsOf(port), kBefore);
        EXPECT_EQ(Store(), QStringLiteral("Failed to store settings"));

        // The link must still be there: replacing it with a regular file would spare the target
        // but count as a write.
        EXPECT_EQ(QFile::symLinkTarget(MachineFile()), other);
        EXPECT_EQ(QFileInfo::exists(other), c.targetExists);
        if (c.targetExists) {
            EXPECT_EQ(ReadBytes(other), otherBytes);
            EXPECT_EQ(ModeOf(other), otherMode);
        }
    }
}

// The simulator's default port map lies inside the settings directory: when
// it comes first, the directory must still be private.
TEST_F(SettingsStoreTest, TheDirectoryIsPrivateWhenTheSimulatorMadeItFirst)
{
    QTemporaryDir config;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Runs on every way out, including a failed ASSERT, which returns from the test early.
    const auto restore = qScopeGuard([&] {
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // With both variables unset, the store and the simulator fall back to "zorvalt" under
    // XDG_CONFIG_HOME. This has to happen before the simulator starts, as it inherits the
    // environment.
    qunsetenv("ZORVALT_PORTS_DIR");
    qunsetenv("ZORVALT_SETTINGS_DIR");
    // Under 022 a directory made with default permissions would end up as 0755, so 0700 can only
    // result from asking for it. The simulator inherits this mask, and it is put back before the
    // first ASSERT can return.
    const mode_t oldMask = ::umask(022);

    QProcess devsim;
    devsim.start(QStringLiteral(DEVSIM_EXE), {QStringLiteral("silent")});
    // The first output shows that the simulator is up; stopping it sooner could leave no directory
    // to check.
    const bool announced = devsim.waitForReadyRead(5000);
    devsim.terminate();
    devsim.waitForFinished(5000);
    ::umask(oldMask);
    ASSERT_TRUE(announced) << devsim.readAllStandardError().constData();

    const QString dir = config.path() + QStringLiteral("/zorvalt");
    // Checked before the first store, so the private mode has to be the simulator's doing.
    EXPECT_EQ(ModeOf(dir), kOwnerOnly);
    Apply(port, kBefore);
    EXPECT_EQ(Store(), QString());
    EXPECT_EQ(ReadObject(dir + QStringLiteral("/HKEY_LOCAL_MACHINE.json")).value(kKeyPath).toObject().value("Port"),
              QStringLiteral("COM3"));
    EXPECT_EQ(ModeOf(dir), kOwnerOnly);
}

}  // namespace
