// The probe's port search over a port map whose entries link to loop://
// lines: no pty, no simulator thread.
#include "ProbeBench.h"
#include "probes/Rendo_Rs232.h"
#include "probes/ScaleSearch.h"
#include "serial/backend/LoopDevice.h"

namespace {

using serial::backend::LoopLine;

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

}  // namespace
