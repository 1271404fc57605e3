// The probe's port search over a port map whose entries link to loop://
// lines: no pty, no simulator thread.
#include "ProbeBench.h"
#include "serial/backend/LoopDevice.h"
#include "terminal/probeforms/POSSCale.h"
#include "terminal/probeforms/Rendo_Rs232.h"
#include "terminal/probeforms/SearchTexts.h"
#include "tests/support/TestEnvironment.h"

namespace {

using serial::backend::LineSettings;
using serial::backend::LoopLine;

// A POS scale at 9600 baud: to the identity request, the handshake and a
// reply frame with an intact check pair; to anything else, nothing.
std::string PosScaleAt9600(std::string_view written, const std::optional<LineSettings>& line)
{
    if (!line || line->baud != 9600 || QByteArray(written.data(), qsizetype(written.size())) != probetest::kIdentityFrame)
        return {};
    const std::string identity = "SCALE-0042 ver 1.07";
    char check = 0;
    for (const char c : identity)
        check = char(check ^ c);
    return std::string("\x06\xC3\x04") + identity + check + std::string(1, '\0') + "\xC3\x02";
}

TEST(LoopSearch, TheTextProbeFindsAnEchoingLineBehindAComMapLinkAndSkipsOneThatIsAway)
{
    testsupport::IsolatedEnvironment env;
    testsupport::RecordingServices services;
    const auto away = LoopLine::Of("away");
    away->GoAway();
    const auto scale = LoopLine::Of("scale");
    ASSERT_TRUE(env.MapPort("COM2", "loop://away"));
    ASSERT_TRUE(env.MapPort("COM3", "loop://scale"));
    probes::TFrmRendoScale form;

    // The echo of its own command is an answer to the text probe.
    const QByteArray result = form.SearchScalePort();

    EXPECT_EQ(result, QByteArray("COM3[2400]"));
    EXPECT_EQ(probes::SearchResultLine(result), QByteArray("Znalaz\xB3" "em Port[Baud rate]:COM3[2400]"));
    ASSERT_TRUE(scale->Settings());
    EXPECT_EQ(scale->Settings()->baud, 2400);
    EXPECT_EQ(QByteArray::fromStdString(scale->Written()), probetest::kRendoCommand);
    EXPECT_EQ(away->Written(), "");
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
}

TEST(LoopSearch, ThePosProbeWalksTheRatesToTheOneALineAnswersAt)
{
    testsupport::IsolatedEnvironment env;
    testsupport::RecordingServices services;
    const auto scale = LoopLine::Of("pos");
    scale->SetAnswer(PosScaleAt9600);
    ASSERT_TRUE(env.MapPort("COM3", "loop://pos"));
    probes::TFrmPosScale form;

    const QByteArray result = form.SearchScalePort();

    EXPECT_EQ(result, QByteArray("COM3[9600]"));
    ASSERT_TRUE(scale->Settings());
    EXPECT_EQ(scale->Settings()->baud, 9600);
    EXPECT_EQ(form.PosIdentify(), QByteArray("SCALE-0042 ver 1.07")) << "the link stays open at the rate found";
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
}

}  // namespace
