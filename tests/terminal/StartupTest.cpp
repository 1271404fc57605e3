// The program's forms together: the probe forms beside the main window, the
// search buttons, and shutdown with devices still held.
#include "FormFixture.h"
#include "app/ProbeForms.h"
#include "app/QuitOnSignals.h"
#include "serial/PortNames.h"
#include "serial/SerialLink.h"
#include "terminal/probeforms/POSSCale.h"

#include <QApplication>
#include <QTimer>
#include <csignal>

namespace terminaltest {
namespace {

// Runs the main window and its probe forms against simulated devices and judges shutdown by
// whether the devices can be opened again. Free tries such an opening, so it answers false while
// the window or a probe's link holds the device. probeForms is built on the fixture's form and is
// reset before it.
class StartupTest : public FormTest {
protected:
    bool Free(const QString& name)
    {
        serial::backend::Error error;
        return serial::OpenNamedDevice(name, &error) != nullptr;
    }

    std::unique_ptr<app::ProbeForms> probeForms = std::make_unique<app::ProbeForms>(*form);
};

TEST_F(StartupTest, ShutdownReleasesThePortAndAProbesLink)
{
    AddDevice("COM1", devsim::MakeSilent());
    AddDevice("COM3", devsim::MakeSilent());
    OpenPort();
    form->FrmPosScale->Link = std::make_unique<serial::SerialLink>();
    form->FrmPosScale->Link->OpenDevice("COM3");
    // Without this check, the later Free("COM3") would also pass if the link had never opened the
    // device.
    ASSERT_FALSE(Free("COM3")) << "the probe's link did not take the device";

    // The probe forms go first, while the window is still there to be asked for its FrmPosScale
    // pointer.
    probeForms.reset();
    EXPECT_EQ(form->FrmPosScale, nullptr) << "the window still points at a destroyed probe form";
    EXPECT_TRUE(Free("COM3"));
    form.reset();
    EXPECT_TRUE(Free("COM1"));
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
}

struct EndingSignal {
    const char* what;
    int signal;
};

class EndsLikeKoniec : public StartupTest, public ::testing::WithParamInterface<EndingSignal> {};

TEST_P(EndsLikeKoniec, AndTheLineGetsItsSettingsBack)
{
    devsim::Device& device = AddDevice("COM1", devsim::MakeSilent());
    // Copied before OpenPort changes the line, to compare with after shutdown.
    const devsim::Line idle = device.CurrentLine();
    OpenPort();
    ASSERT_EQ(device.CurrentLine().baud, 9600);

    // Must exist before the signal is raised, as the default action of these signals ends the
    // process.
    const app::QuitOnSignals quitOnSignals;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // An unheard signal gives exit code 1 after five seconds instead of a hang.
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(5000);
    QTimer::singleShot(0, [signal = GetParam().signal] { std::raise(signal); });
    EXPECT_EQ(QApplication::exec(), 0) << "the signal did not end the event loop";

    // Shutdown, as the program's main does after its loop.
    probeForms.reset();
    form.reset();
    EXPECT_EQ(device.CurrentLine(), idle);
    EXPECT_TRUE(Free("COM1"));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndsLikeKoniec,
                         ::testing::Values(EndingSignal{"SIGTERM", SIGTERM}, EndingSignal{"SIGHUP", SIGHUP},
                                           EndingSignal{"SIGINT", SIGINT}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(StartupTest, SearchButtonsLogWhatTheirProbeFound)
{
    devsim::PosScaleOptions scale;
    scale.baud = 600;
    AddDevice("COM2", devsim::MakePosScale(scale));

    form->Button10->click();
    form->Button22->click();

    // The literal is split after \xb3 because the e would otherwise join the hex escape. The
    // second search finds nothing, so its line ends at the colon.
    EXPECT_EQ(Lines(), (QList<QByteArray>{"Znalaz\xb3" "em Port[Baud rate]:COM2[600]", "Znalaz\xb3" "em Port[Baud rate]:"}));
    EXPECT_FALSE(form->ComPort->Connected()) << "a search touched the window's port";
}

}  // namespace
}  // namespace terminaltest
