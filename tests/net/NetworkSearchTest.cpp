// Both scale searches over a port-map entry that is a network port: the scale
// behind ser2net is found at its rate under the COM name, in about the time
// the same search takes on the device itself, and a network port the
// interactive port holds is skipped like a busy local one.
#include "serial/ComPort.h"
#include "terminal/probeforms/POSSCale.h"
#include "terminal/probeforms/Rendo_Rs232.h"
#include "tests/net/NetworkBench.h"
#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace {

// Each attempt over the network connects, negotiates, waits for the server's
// answers to the line settings and for it to take the request; on the
// loopback interface, with TCP's delayed acknowledgements, 0.1 to 0.15 s. An
// attempt that ran into one of the network device's own limits (1 s and
// more) instead of its answer would exceed this.
constexpr qint64 kNetworkCostPerAttemptMs = 500;

struct SearchCase {
    const char* name;
    std::function<std::unique_ptr<probes::Probe>()> make;
    std::function<QByteArray(probes::Probe&)> search;
    std::function<std::unique_ptr<devsim::Personality>()> scale;
    const char* found;
    // The opens of the network port up to the find: the presence check and
    // one per rate tried.
    int attempts;
    // What the scale receives: a request per rate tried, and the POS
    // probe's acknowledgement of the reply.
    QByteArray received;
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

template <typename Form>
SearchCase Case(const char* name, std::function<std::unique_ptr<devsim::Personality>()> scale, const char* found,
                int attempts, QByteArray received)
{
    return {name,
            [] { return std::make_unique<Form>(); },
            [](probes::Probe& form) { return static_cast<Form&>(form).SearchScalePort(); },
            std::move(scale),
            found,
            attempts,
            std::move(received)};
}

const QByteArray kIdentityFrame = QByteArray::fromHex("C304000101C302");
const QByteArray kRendoCommand = QByteArrayLiteral("r00E71,01\r");

// A POS scale at 2400 is found on the third rate, after 600 and 1200; a
// text-command scale at 4800 on the second, after 2400. The rates differ
// from ser2net's own 9600, so a rate that did not reach the device shows.
const SearchCase kCases[] = {
    Case<probes::TFrmPosScale>(
        "PosScale",
        [] {
            devsim::PosScaleOptions options;
            options.baud = 2400;
            return devsim::MakePosScale(options);
        },
        "COM3[2400]", 4, kIdentityFrame.repeated(3) + '\x06'),
    // The text probe asks once before the walk, on a port of no name.
    Case<probes::TFrmRendoScale>(
        "TextScale",
        [] {
            devsim::TextScaleOptions options;
            options.baud = 4800;
            return devsim::MakeTextScale(options);
        },
        "COM3[4800]", 3, kRendoCommand.repeated(2)),
};

class NetworkSearch : public testing::TestWithParam<SearchCase> {
protected:
    void SetUp() override { ASSERT_TRUE(bench.Error().isEmpty()) << bench.Error().toStdString(); }

    struct Outcome {
        QByteArray result;
        qint64 ms = 0;
        QByteArray received;  // by the scale, once the bytes expected came
    };
    // Searches with a new form, which is returned holding the link it found.
    Outcome Search(std::unique_ptr<probes::Probe>& form)
    {
        form = GetParam().make();
        QElapsedTimer timer;
        timer.start();
        Outcome outcome{GetParam().search(*form), timer.elapsed(), {}};
        bench.Device().WaitReceived(int(GetParam().received.size()), 2000);
        outcome.received = bench.Device().Received();
        bench.Device().ClearReceived();
        return outcome;
    }

    testsupport::IsolatedEnvironment env;
    testsupport::RecordingServices services;
    nettest::NetworkBench bench{GetParam().scale()};
};

TEST_P(NetworkSearch, FindsTheScaleAtItsRateInTheTimeOfALocalSearch)
{
    const SearchCase& c = GetParam();
    std::unique_ptr<probes::Probe> form;
    // The same search with the map entry on the pty itself: its own waits.
    ASSERT_TRUE(bench.MapLocally(env.PortsDir(), "COM3"));
    const Outcome local = Search(form);
    ASSERT_EQ(local.result, c.found);
    EXPECT_EQ(local.received.toHex(' '), c.received.toHex(' '));
    form.reset();  // ser2net cannot open the pty while the probe holds it

    ASSERT_TRUE(bench.MapOverNetwork(env.PortsDir(), "COM3"));
    const Outcome network = Search(form);

    EXPECT_EQ(network.result, c.found);
    EXPECT_EQ(bench.Device().CurrentLine().baud, form->Baud);
    EXPECT_EQ(network.received.toHex(' '), c.received.toHex(' '));
    ASSERT_TRUE(form->Link);
    EXPECT_TRUE(form->Link->IsOpen());
    EXPECT_TRUE(services.messages.isEmpty()) << services.messages.join('\n').toStdString();
    EXPECT_LT(network.ms, local.ms + c.attempts * kNetworkCostPerAttemptMs)
        << "local search " << local.ms << " ms, over the network " << network.ms << " ms";
}

TEST_P(NetworkSearch, ANetworkPortTheInteractivePortHoldsIsSkipped)
{
    ASSERT_TRUE(bench.MapOverNetwork(env.PortsDir(), "COM3"));
    serial::TComPort comPort;
    QStringList errors;
    QObject::connect(&comPort, &serial::TComPort::ErrorRaised, [&](const QString& message) { errors << message; });
    comPort.SetPort("COM3");
    comPort.OpenPort();
    ASSERT_TRUE(comPort.Connected());

    EXPECT_TRUE(GetParam().search(*GetParam().make()).isEmpty());

    EXPECT_TRUE(bench.Device().Received().isEmpty());
    // The search neither took the connection over nor broke it.
    EXPECT_TRUE(comPort.Connected());
    testsupport::PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Probes, NetworkSearch, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

}  // namespace
