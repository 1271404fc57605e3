// Devices that go away: under the open interactive port while it receives,
// and under a probe's link in the middle of a search. Each time: at most one
// box, the window goes on working, and the process comes to rest.
#include "IdleCpu.h"
#include "app/ProbeForms.h"
#include "tests/support/RenderedText.h"
#include "tests/terminal/FormFixture.h"

#include <QRegularExpression>
#include <functional>
#include <ostream>

namespace {

using terminaltest::FormTest;

const QByteArray kPattern = QByteArrayLiteral("0123456789\r\n");
const QByteArray kResultLine = QByteArrayLiteral("Znalaz\xB3" "em Port[Baud rate]:");

// True when `bytes` runs through kPattern in its order, from any point.
bool FollowsPattern(const QByteArray& bytes)
{
    qsizetype at = bytes.isEmpty() ? 0 : kPattern.indexOf(bytes[0]);
    for (const char b : bytes) {
        if (at < 0 || b != kPattern[at])
            return false;
        at = (at + 1) % kPattern.size();
    }
    return true;
}

// ---------------------------------------------------------------- the port

struct PortRemoval {
    const char* name;
    std::function<std::unique_ptr<devsim::Personality>()> device;
    bool pulledByTest;      // else it goes by itself once its bytes are read
    qsizetype loggedBytes;  // what must reach the log; -1: some
};

void PrintTo(const PortRemoval& removal, std::ostream* os) { *os << removal.name; }

class DeviceGoneFromThePort : public FormTest, public ::testing::WithParamInterface<PortRemoval> {};

TEST_P(DeviceGoneFromThePort, ShowsOneErrorRestsAndThePortClosesAndOpensAgain)
{
    const PortRemoval& removal = GetParam();
    devsim::Device& device = AddDevice("COM1", removal.device());
    OpenPort();
    ASSERT_TRUE(WaitForLines(1));
    if (removal.pulledByTest)
        device.Vanish();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !services.errors.isEmpty(); }, 5000));

    EXPECT_LT(faulttest::CpuSecondsOver(faulttest::kRestMs), faulttest::kRestingCpuSeconds);
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_THAT(services.errors[0].toStdString(), terminaltest::PortError("ReadFile function failed"));
    EXPECT_TRUE(device.Vanished());

    qsizetype logged = 0;
    for (const QByteArray& line : Lines()) {
        const auto bytes = testsupport::UnrenderControlChars(line);
        ASSERT_TRUE(bytes && FollowsPattern(*bytes)) << line.toStdString();
        logged += bytes->size();
    }
    if (removal.loggedBytes >= 0) {
        EXPECT_EQ(logged, removal.loggedBytes);
    }

    form->Button_Open->click();
    EXPECT_FALSE(form->ComPort->Connected());
    RemoveDevice(device);
    AddDevice("COM1", devsim::MakeEcho());  // plugged in again
    OpenPort();
    const int before = form->Memo->LineCount();
    form->Edit_Data->SetBytes("again");
    form->Button_Send->click();
    ASSERT_TRUE(WaitForLines(before + 1));
    EXPECT_EQ(Lines().back(), "again<CR><LF>");
    EXPECT_EQ(services.errors.size(), 1) << services.errors.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Removals, DeviceGoneFromThePort,
    ::testing::Values(
        PortRemoval{"GoneRightAfterItsLastBytes", [] { return devsim::MakeVanishing(kPattern, 5000); }, false, 5000},
        PortRemoval{"PulledWhileStreaming", [] { return devsim::MakeStreamer(kPattern, -1, 4000); }, true, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// --------------------------------------------------------------- a search

// Goes away the moment the program sends it anything.
class GoneOnRequest final : public devsim::Personality {
public:
    void OnReceive(devsim::Device& device, const QByteArray&, const devsim::Line&) override { device.Vanish(); }
};

struct Probe {
    const char* name;
    QPushButton* terminal::TForm1::*button;
    std::function<std::unique_ptr<devsim::Personality>(int baud)> scale;
    int firstBaud;   // of the scale found past the device that goes
    int secondBaud;  // of the scale that takes the gone device's place
};

void PrintTo(const Probe& probe, std::ostream* os) { *os << probe.name; }

class DeviceGoneFromAProbe : public FormTest, public ::testing::WithParamInterface<Probe> {
protected:
    QByteArray Search()
    {
        (form.get()->*GetParam().button)->click();
        return Lines().back();
    }
    // The probe's boxes have the form "text==>code".
    void ExpectBoxesAtMost(int count)
    {
        EXPECT_LE(services.messages.size(), count) << services.messages.join('\n').toStdString();
        for (const QString& message : services.messages)
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^.+==>[0-9]+$")).match(message).hasMatch())
                << message.toStdString();
        EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
    }
};

TEST_P(DeviceGoneFromAProbe, TheSearchGoesOnRestsAndFindsThePortWhenItIsBack)
{
    const Probe& probe = GetParam();
    devsim::Device& gone = AddDevice("COM1", std::make_unique<GoneOnRequest>());
    devsim::Device& scale = AddDevice("COM2", probe.scale(probe.firstBaud));
    const app::ProbeForms probeForms(*form);

    EXPECT_EQ(Search(), kResultLine + "COM2[" + QByteArray::number(probe.firstBaud) + "]");
    EXPECT_TRUE(gone.Vanished());
    ExpectBoxesAtMost(1);
    EXPECT_LT(faulttest::CpuSecondsOver(faulttest::kRestMs), faulttest::kRestingCpuSeconds);

    // The scale the probe still holds is pulled, and a scale takes COM1.
    RemoveDevice(scale);
    RemoveDevice(gone);
    AddDevice("COM1", probe.scale(probe.secondBaud));
    EXPECT_EQ(Search(), kResultLine + "COM1[" + QByteArray::number(probe.secondBaud) + "]");
    ExpectBoxesAtMost(2);
    EXPECT_LT(faulttest::CpuSecondsOver(faulttest::kRestMs), faulttest::kRestingCpuSeconds);
}

INSTANTIATE_TEST_SUITE_P(
    Probes, DeviceGoneFromAProbe,
    ::testing::Values(Probe{"Pos", &terminal::TForm1::Button10,
                            [](int baud) {
                                devsim::PosScaleOptions options;
                                options.baud = baud;
                                return devsim::MakePosScale(options);
                            },
                            1200, 600},
                      Probe{"Text", &terminal::TForm1::Button22,
                            [](int baud) {
                                devsim::TextScaleOptions options;
                                options.baud = baud;
                                return devsim::MakeTextScale(options);
                            },
                            4800, 2400}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
