// The main window's port on a network port (a port-map link to ser2net's
// RFC 2217 port): what the settings dialog sets reaches the device behind the
// server while the port stays open, and bytes still pass after it.
#include "tests/net/NetworkBench.h"
#include "tests/terminal/FormFixture.h"
#include "tests/terminal/SettingsDialogDriver.h"

#include <ostream>

namespace {

using terminaltest::Choose;

struct RateCase {
    const char* name;
    const char* baud;      // as the dialog lists it
    const char* stopBits;  // likewise
    devsim::Line line;     // what the device's line shows after OK
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.baud << " baud, " << c.stopBits << " stop bits"; }

class NetworkSettingsDialog : public terminaltest::FormTest, public testing::WithParamInterface<RateCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bench.Error().isEmpty()) << bench.Error().toStdString();
        ASSERT_TRUE(bench.MapOverNetwork(env.PortsDir(), "COM7"));
    }

    nettest::NetworkBench bench{devsim::MakeSilent()};
};

TEST_P(NetworkSettingsDialog, ARateSetInTheDialogReachesTheDeviceBehindTheServer)
{
    form->ComPort->SetPort("COM7");
    OpenPort();
    const RateCase& c = GetParam();

    QString offered;
    terminaltest::RunSettingsDialog(*form, [&](terminal::TComSetupDialog& d) {
        offered = d.PortList()->currentText();
        Choose(d.BaudRateList(), c.baud);
        Choose(d.StopBitsList(), c.stopBits);
        d.OkButton()->click();
    });

    EXPECT_EQ(offered, "COM7");
    EXPECT_TRUE(form->ComPort->Connected());
    EXPECT_EQ(bench.Device().CurrentLine(), c.line);
    form->Edit_Data->SetBytes("hello");
    form->Button_Send->click();
    EXPECT_TRUE(bench.Device().WaitReceived(7, 3000));
    EXPECT_EQ(bench.Device().Received(), "hello\r\n");
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
}

// Rates other than ser2net's own 9600: a standard one, the fastest standard
// one, and one the system has no constant for.
INSTANTIATE_TEST_SUITE_P(Rates, NetworkSettingsDialog,
                         testing::Values(RateCase{"Standard", "2400", "1", {2400, 8, 'N', 1}},
                                         RateCase{"FastestWithTwoStopBits", "115200", "2", {115200, 8, 'N', 2}},
                                         RateCase{"WithoutASystemConstant", "128000", "1", {128000, 8, 'N', 1}}),
                         [](const testing::TestParamInfo<RateCase>& info) { return info.param.name; });

}  // namespace
