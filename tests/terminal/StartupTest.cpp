// The program's forms together: the probe forms beside the main window, the
// search buttons, and shutdown with devices still held.
#include "FormFixture.h"
#include "app/ProbeForms.h"
#include "probes/POSSCale.h"
#include "serial/PortNames.h"
#include "serial/SerialLink.h"

namespace terminaltest {
namespace {

class StartupTest : public FormTest {
protected:
    bool Free(const QString& name)
    {
        int error = 0;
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
    ASSERT_FALSE(Free("COM3")) << "the probe's link did not take the device";

    probeForms.reset();
    EXPECT_EQ(form->FrmPosScale, nullptr) << "the window still points at a destroyed probe form";
    EXPECT_TRUE(Free("COM3"));
    form.reset();
    EXPECT_TRUE(Free("COM1"));
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
}

TEST_F(StartupTest, SearchButtonsLogWhatTheirProbeFound)
{
    devsim::PosScaleOptions scale;
    scale.baud = 600;
    AddDevice("COM2", devsim::MakePosScale(scale));

    form->Button10->click();
    form->Button22->click();

    EXPECT_EQ(Lines(), (QList<QByteArray>{"Znalaz\xb3" "em Port[Baud rate]:COM2[600]", "Znalaz\xb3" "em Port[Baud rate]:"}));
    EXPECT_FALSE(form->ComPort->Connected()) << "a search touched the window's port";
}

}  // namespace
}  // namespace terminaltest
