// A seeded storm of clicks, typing and received bursts on every control of
// the main window while simulated devices answer; the test command runs it
// under the address and undefined-behaviour sanitizers, so a crash, a leak
// or a sanitizer report fails it. Every log line must be one the program
// writes, every box one it shows, and the window must still work after.
#include "app/ProbeForms.h"
#include "terminal/probeforms/POSSCale.h"
#include "terminal/probeforms/Rendo_Rs232.h"
#include "terminal/widgets/ComSetupDialog.h"
#include "tests/support/RenderedText.h"
#include "tests/terminal/FormFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <iostream>
#include <random>

namespace {

using terminaltest::FormTest;

constexpr int kActions = 100;
constexpr int kPosBaud = 9600;
constexpr int kTextBaud = 2400;
const QByteArray kResultLine = QByteArrayLiteral("Znalaz\xB3" "em Port[Baud rate]:");

// The forms of log line the program writes: a received chunk as rendered
// text, the enquiry exchange's "DC1==>" and "DC2==>" with rendered text, a
// canned sample's "Odebralem :" with the raw bytes, and a search result,
// alone or with a port and one of the probes' rates. (Bytes a device sends
// at a wrong rate count as an answer, so the port need not be a scale's.)
bool IsLogLine(const QByteArray& line)
{
    static const QRegularExpression found(QStringLiteral(
        "^(COM([1-9]|1[0-6])\\[(600|1200|2400|4800|9600|14400|19200|38400|56000|57600|115200|128000)\\])?$"));
    if (line.startsWith("Odebralem :"))
        return true;
    if (line.startsWith("DC1==>") || line.startsWith("DC2==>"))
        return testsupport::UnrenderControlChars(line.mid(6)).has_value();
    if (line.startsWith(kResultLine))
        return found.match(QString::fromLatin1(line.mid(kResultLine.size()))).hasMatch();
    return testsupport::UnrenderControlChars(line).has_value();
}

// The window's error boxes: a port error with its system error number, or
// the settings store's two messages. The probes' boxes: "text==>code".
const QRegularExpression kErrorBox(QStringLiteral("^(.+ \\(win error code: [0-9]+\\)|Failed to (load|store) settings\\.)$"));
const QRegularExpression kProbeBox(QStringLiteral("^.+==>[0-9]+$"));

class ClickStorm : public FormTest, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override
    {
        // "Koniec" hides the window; here the storm goes on after it.
        QApplication::setQuitOnLastWindowClosed(false);
        form->show();
        std::cout << "seed " << GetParam() << std::endl;
    }
    void TearDown() override { QApplication::setQuitOnLastWindowClosed(true); }

    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

    QByteArray RandomBytes(int maxLength)
    {
        QByteArray bytes(1 + Pick(maxLength), Qt::Uninitialized);
        for (char& b : bytes)
            b = char(Pick(256));
        return bytes;
    }

    // Text as typed: letters, digits, blanks and a few Polish letters.
    QString RandomTyping()
    {
        static const QString keys = QStringLiteral(u"abcdefghijklmnopqrstuvwxyz0123456789 .,+-ąęłóśżźćń");
        QString text;
        for (int n = 1 + Pick(12); n > 0; --n)
            text += keys[Pick(int(keys.size()))];
        return text;
    }

    QList<QPushButton*> Buttons() const
    {
        QList<QPushButton*> buttons = {form->Button_Open, form->Button_Settings, form->Button1,   form->Bt_Load,
                                       form->Bt_Store,    form->Button_Send,     form->Button22,  form->Button10,
                                       form->Button2,     form->Button7,         form->Button4,   form->Button3};
        for (QPushButton* button : form->ControlCharButtons)
            buttons << button;
        return buttons;
    }

    // The settings dialog is modal: make random choices in it from inside
    // its event loop, then OK or Cancel.
    void ClickSettings()
    {
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<terminal::TComSetupDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            driver.stop();
            for (QComboBox* list : {dialog->PortList(), dialog->BaudRateList(), dialog->DataBitsList(),
                                    dialog->StopBitsList(), dialog->ParityList(), dialog->FlowControlList()}) {
                if (Pick(2) == 0)
                    list->setCurrentIndex(Pick(list->count()));
            }
            (Pick(2) == 0 ? dialog->OkButton() : dialog->CancelButton())->click();
        });
        driver.start(10);
        form->Button_Settings->click();
        ASSERT_FALSE(driver.isActive()) << "the settings dialog did not open";
    }

    // One action; returns what it did, for the trace.
    QString Act()
    {
        const int kind = Pick(20);
        if (kind < 9) {
            const QList<QPushButton*> buttons = Buttons();
            QPushButton* button = buttons[Pick(int(buttons.size()))];
            if (button == form->Button_Settings) {
                ClickSettings();
            } else {
                button->click();
                if (button == form->Button7) {
                    EXPECT_FALSE(form->isVisible()) << "Koniec left the window open";
                    form->show();
                }
            }
            return QStringLiteral("click ") + button->objectName();
        }
        if (kind < 11) {
            const QString text = RandomTyping();
            for (const QChar c : text)  // as a keyboard layout with these letters types them
                QTest::sendKeyEvent(QTest::Click, form->Edit_Data, Qt::Key_unknown, QString(c), Qt::NoModifier);
            return QStringLiteral("type ") + text;
        }
        if (kind < 12) {
            QTest::keyClick(form->Edit_Data, Qt::Key_Backspace);
            return QStringLiteral("backspace");
        }
        if (kind < 13) {
            const QByteArray bytes = RandomBytes(24);
            form->Edit_Data->SetBytes(bytes);
            return QStringLiteral("paste ") + QString::fromLatin1(bytes.toHex());
        }
        if (kind < 14) {
            form->NewLine_CB->click();
            return QStringLiteral("toggle new line");
        }
        if (kind < 15) {
            QTest::keyClick(form->Edit_Data, Qt::Key_Return);
            return QStringLiteral("enter");
        }
        if (kind < 18) {
            const QByteArray bytes = RandomBytes(100);
            terminalDevice.Send(bytes);
            return QStringLiteral("receive ") + QString::fromLatin1(bytes.toHex());
        }
        const int ms = Pick(400);
        testsupport::PumpUntil([] { return false; }, ms);
        return QStringLiteral("wait %1 ms").arg(ms);
    }

    devsim::Device& terminalDevice = AddDevice("COM1", devsim::MakeEnquiry());
    devsim::Device& posScale = AddDevice("COM2", [] {
        devsim::PosScaleOptions options;
        options.baud = kPosBaud;
        return devsim::MakePosScale(options);
    }());
    devsim::Device& textScale = AddDevice("COM3", [] {
        devsim::TextScaleOptions options;
        options.baud = kTextBaud;
        return devsim::MakeTextScale(options);
    }());
    app::ProbeForms probeForms{*form};

private:
    std::mt19937 random_{GetParam()};
};

TEST_P(ClickStorm, LeavesOnlyTheProgramsOwnLinesAndAWorkingWindow)
{
    for (int n = 1; n <= kActions && !HasFatalFailure(); ++n) {
        const QString action = Act();
        std::cout << n << ": " << action.toStdString() << std::endl;
        QCoreApplication::processEvents();
    }
    testsupport::PumpUntil([] { return false; }, 1000);  // notifications still queued
    std::cout << form->Memo->LineCount() << " log lines, boxes:\n"
              << (services.errors + services.messages).join('\n').toStdString() << std::endl;

    for (const QByteArray& line : Lines())
        EXPECT_TRUE(IsLogLine(line)) << "log line " << line.toHex().toStdString();
    for (const QString& error : services.errors)
        EXPECT_TRUE(kErrorBox.match(error).hasMatch()) << "error box " << error.toStdString();
    for (const QString& message : services.messages)
        EXPECT_TRUE(kProbeBox.match(message).hasMatch()) << "probe box " << message.toStdString();

    // Still a working terminal on COM1, once the probes have let go of
    // their ports (bytes received at a wrong rate may have been taken for
    // an answer on COM1).
    form->FrmPosScale->Link.reset();
    form->FrmRendoScale->Link.reset();
    if (form->ComPort->Connected())
        form->Button_Open->click();
    form->ComPort->SetPort(QStringLiteral("COM1"));
    serial::TComFlowControl flow = form->ComPort->FlowControl();
    flow.SetFlowControl(serial::fcNone);
    form->ComPort->SetFlowControl(flow);
    OpenPort();
    const int before = form->Memo->LineCount();
    terminalDevice.Send("END\r\n");
    ASSERT_TRUE(WaitForLines(before + 1));
    EXPECT_EQ(Lines().back(), "END<CR><LF>");
}

INSTANTIATE_TEST_SUITE_P(Seeds, ClickStorm, ::testing::Values(1u, 2u, 3u, 4u, 5u),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

}  // namespace
