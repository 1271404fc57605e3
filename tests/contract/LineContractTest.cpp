// Line settings and modem lines: what the backend sets is what the device
// holds, read back by the far end.
#include "tests/contract/ContractFixture.h"

#include <cstdlib>

namespace contract {
namespace {

struct LineCase {
    const char* what;
    LineSettings settings;
    FarLine expected;
};

LineSettings Line(int baud, StopBits stop = StopBits::One, bool rtsCts = false, bool xon = false)
{
    LineSettings s;
    s.baud = baud;
    s.stopBits = stop;
    s.rtsCtsFlow = rtsCts;
    s.xonXoffOut = xon;
    s.xonXoffIn = xon;
    return s;
}

class LineContract : public ContractTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineContract, DeviceHoldsWhatWasConfigured)
{
    auto device = Open();
    ASSERT_TRUE(device);
    const Error error = device->Configure(GetParam().settings);
    ASSERT_FALSE(error) << error.code;
    EXPECT_EQ(far().Line(kSlot), GetParam().expected);
    EXPECT_FALSE(device->Close(true));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LineContract,
    ::testing::Values(LineCase{"Rate1200", Line(1200), {1200}},
                      LineCase{"Rate4800TwoStopBits", Line(4800, StopBits::Two), {4800, true}},
                      LineCase{"Rate38400RtsCts", Line(38400, StopBits::One, true), {38400, false, true}},
                      LineCase{"Rate115200XonXoff", Line(115200, StopBits::One, false, true),
                               {115200, false, false, true, true}},
                      LineCase{"Rate57600", Line(57600), {57600}}),
    [](const auto& info) { return std::string(info.param.what); });

using LineLimits = ContractTest;

// Rates no standard table has reach the driver as numbers; a driver that
// keeps to its table refuses them, and then there is nothing to see.
TEST_F(LineLimits, CustomRateReachesTheDevice)
{
    auto device = Open();
    ASSERT_TRUE(device);
    const Error error = device->Configure(Line(56000));
    if (error.Is(ErrorKind::Invalid) || error.Is(ErrorKind::Unsupported))
        GTEST_SKIP() << "this driver takes only its table of rates (error " << error.code << ")";
    ASSERT_FALSE(error) << error.code;
    EXPECT_EQ(far().Line(kSlot).rate, 56000);
}

TEST_F(LineLimits, RefusedRateLeavesTheLineAsItWas)
{
    auto device = Open();
    ASSERT_TRUE(device);
    ASSERT_FALSE(device->Configure(Line(9600)));
    EXPECT_TRUE(device->Configure(Line(0)).Is(ErrorKind::Invalid));
    EXPECT_EQ(far().Line(kSlot).rate, 9600);
}

TEST_F(LineLimits, DataBitsAndParity)
{
    GTEST_SKIP() << "a pseudo-terminal keeps 8 data bits without parity whatever is set; "
                    "only a real port shows data bits and parity";
}

struct ModemCase {
    bool dtr;
    bool rts;
};

class ModemContract : public ContractTest, public ::testing::WithParamInterface<ModemCase> {};

// The modem-line stand-in wires the pty like a loopback plug: RTS drives
// CTS, DTR drives DSR and DCD.
TEST_P(ModemContract, LinesFollowDtrAndRts)
{
    if (!std::getenv("ZORVALT_PTY_MODEM_LINES"))
        GTEST_SKIP() << "a pseudo-terminal has no modem lines without the modem-line stand-in";
    auto device = Open();
    ASSERT_TRUE(device);
    ASSERT_FALSE(device->SetDtr(GetParam().dtr));
    ASSERT_FALSE(device->SetRts(GetParam().rts));
    const ModemLines expected{GetParam().rts, GetParam().dtr, GetParam().dtr, false};
    EXPECT_EQ(device->ReadModemLines(), expected);
}

INSTANTIATE_TEST_SUITE_P(Levels, ModemContract,
                         ::testing::Values(ModemCase{true, false}, ModemCase{false, true}, ModemCase{true, true},
                                           ModemCase{false, false}));

}  // namespace
}  // namespace contract
