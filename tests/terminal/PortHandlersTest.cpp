// Opening and closing the port, clearing the log, ending the program and
// shutting down with the port open.
#include "FormFixture.h"
#include "serial/PortNames.h"
#include "serial/backend/LoopDevice.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace terminaltest {
namespace {

// The tests click the real buttons and read the outcome from the port, the caption and
// services.errors, where error texts collect instead of needing a box to be dismissed. COM1 is the
// form's initial port, so tests that add a device under that name needn't call SetPort.
class PortHandlersTest : public FormTest {};

// Each expected caption also tells the state the click must leave: "Close" means the port is now
// open, "Open" that it is closed.
TEST_F(PortHandlersTest, OpenButtonAlternatesCloseAndOpen)
{
    AddDevice("COM1", devsim::MakeSilent());
    const QStringList expected = {"Close", "Open", "Close", "Open"};
    for (const QString& caption : expected) {
        form->Button_Open->click();
        EXPECT_EQ(form->ComPort->Connected(), caption == "Close");
        EXPECT_EQ(Caption(), caption);
    }
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
}

TEST_F(PortHandlersTest, AFailedOpenShowsThePortErrorAndKeepsTheCaption)
{
    // No device has been added yet, so this open has to fail.
    form->Button_Open->click();
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_THAT(services.errors[0].toStdString(), PortError("Unable to open com port"));
    EXPECT_FALSE(form->ComPort->Connected());
    EXPECT_EQ(Caption(), QString::fromUtf8("Otwórz PORT"));

    // After an open and a close, a failed open keeps "Open".
    devsim::Device& device = AddDevice("COM1", devsim::MakeSilent());
    // The first click opens and the second closes, which leaves the caption at "Open" before the
    // device is removed.
    form->Button_Open->click();
    form->Button_Open->click();
    RemoveDevice(device);
    form->Button_Open->click();
    // The list accumulates: one error from the first attempt and one from the last, none from the
    // open and close between them.
    EXPECT_EQ(services.errors.size(), 2);
    EXPECT_EQ(Caption(), "Open");
}

TEST_F(PortHandlersTest, OpenPortIsTheWindowsAlone)
{
    AddDevice("COM1", devsim::MakeSilent());
    OpenPort();
    serial::backend::Error error;
    EXPECT_FALSE(serial::OpenNamedDevice("COM1", &error)) << "another open got the port the window holds";
}

TEST_F(PortHandlersTest, ClosingTheWindowWithThePortOpenReleasesTheDevice)
{
    AddDevice("COM1", devsim::MakeSilent());
    OpenPort();
    form->show();
    form->Button7->click();  // "Koniec" closes the window like its close box
    EXPECT_FALSE(form->isVisible());

    form.reset();  // controls first, then the port: its close finds no button
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
    serial::backend::Error error;
    EXPECT_TRUE(serial::OpenNamedDevice("COM1", &error)) << "the device was not released, errno " << error.code;
}

TEST_F(PortHandlersTest, TheTerminalOpensALoopOrAReplayByItsName)
{
    // The test holds the line under the name used in the port's address, so it can send to the
    // terminal and see whether the terminal has it open.
    const auto line = serial::backend::LoopLine::Of("term");
    form->ComPort->SetPort("loop://term");
    OpenPort();
    EXPECT_EQ(Caption(), "Close");
    line->Send("hi");
    ASSERT_TRUE(WaitForLines(1));
    EXPECT_EQ(Lines(), QList<QByteArray>{"hi"});
    form->Button_Open->click();
    EXPECT_FALSE(line->IsOpen());

    QTemporaryDir dir;
    QFile saved(dir.filePath("scale.bin"));
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.write("12.5 kg\r\n");
    // Closing flushes the file, so the replay finds all its bytes.
    saved.close();
    // Without this the "hi" line would stay in the joined text below, and the comparison could
    // never succeed.
    form->Button1->click();  // Kasuj
    form->ComPort->SetPort("replay://" + saved.fileName());
    OpenPort();
    // Lines are joined because the replay may arrive in more than one piece; only the order and
    // content of the bytes matter.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Lines().join() == "12.5 kg<CR><LF>"; }, 5000))
        << Lines().join('|').toStdString();
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
}

TEST_F(PortHandlersTest, KasujEmptiesTheLog)
{
    // Clearing an already empty log must work too.
    form->Button1->click();
    EXPECT_EQ(form->Memo->LineCount(), 0);
    for (int i = 0; i < 1000; ++i)
        form->Memo->AppendLine("line");
    form->Button1->click();
    EXPECT_EQ(form->Memo->LineCount(), 0);
    EXPECT_TRUE(form->Memo->toPlainText().isEmpty());
    EXPECT_FALSE(form->ComPort->Connected()) << "Kasuj touched the port";
}

// The settings are changed between Store and Load, so COM5 and 19200 can come back only from what
// was stored.
TEST_F(PortHandlersTest, StoreAndLoadUseTheMachineKey)
{
    form->ComPort->SetPort("COM5");
    form->ComPort->SetBaudRate(serial::br19200);
    form->Bt_Store->click();
    form->ComPort->SetPort("COM1");
    form->ComPort->SetBaudRate(serial::br9600);
    form->Bt_Load->click();

    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
    EXPECT_EQ(form->ComPort->Port(), "COM5");
    EXPECT_EQ(form->ComPort->BaudRate(), serial::br19200);
    QFile machine(QDir(env.SettingsDir()).filePath("HKEY_LOCAL_MACHINE.json"));
    ASSERT_TRUE(machine.open(QIODevice::ReadOnly));
    // The raw string holds doubled backslashes because JSON escapes each single one in the key
    // path.
    EXPECT_TRUE(machine.readAll().contains(R"(Software\\Quelt\\ComPort)"));
}

// The settings file is filled with text that isn't JSON, so both buttons must fail, each adding
// exactly one message in click order.
TEST_F(PortHandlersTest, StoreAndLoadFailuresShowInTheErrorBoxWithAFullStop)
{
    QFile machine(QDir(env.SettingsDir()).filePath("HKEY_LOCAL_MACHINE.json"));
    ASSERT_TRUE(machine.open(QIODevice::WriteOnly));
    machine.write("not json");
    machine.close();

    form->Bt_Store->click();
    form->Bt_Load->click();
    EXPECT_EQ(services.errors, (QStringList{"Failed to store settings.", "Failed to load settings."}));
    EXPECT_EQ(form->ComPort->Port(), "COM1") << "a failed load changed the port";
}

}  // namespace
}  // namespace terminaltest
