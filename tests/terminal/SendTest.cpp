// Composing in the text box with the control-character buttons and sending.
#include "FormFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>

namespace terminaltest {
namespace {

// The device on COM1 is silent, so nothing it sends can disturb the form while the tests compare
// what it received.
class SendTest : public FormTest {
protected:
    devsim::Device& device = AddDevice("COM1", devsim::MakeSilent());

    // Finds the button by its caption. A missing caption is a fatal failure that ends this helper
    // but not the calling test, which goes on without the click.
    void ClickControl(const char* caption)
    {
        for (QPushButton* button : form->ControlCharButtons)
            if (button->text() == caption)
                return button->click();
        FAIL() << "no button " << caption;
    }
};

struct Composition {
    const char* what;
    QByteArray typed;
    std::vector<const char*> buttons;
    bool newLine;
    QByteArray sent;
};

class SendComposition : public SendTest, public ::testing::WithParamInterface<Composition> {};

// Composes text, clicks the buttons, sends, and then sends a one-byte marker. Waiting for the
// expected count alone would miss surplus bytes that arrive late; bytes keep their order, so any
// surplus shows up before the marker.
TEST_P(SendComposition, WritesExactlyTheComposedBytes)
{
    const Composition& c = GetParam();
    OpenPort();
    form->Edit_Data->SetBytes(c.typed);
    form->Edit_Data->moveCursor(QTextCursor::Start);  // buttons append at the end wherever the caret is
    for (const char* caption : c.buttons)
        ClickControl(caption);
    form->NewLine_CB->setChecked(c.newLine);
    form->Button_Send->click();

    // For "AB" with STX, CR and the new line, six bytes are due: 41 42 02 0d 0d 0a. The marker
    // makes it seven.
    ASSERT_TRUE(device.WaitReceived(int(c.sent.size()), 5000)) << device.Received().toHex(' ').toStdString();
    form->Edit_Data->SetBytes("!");
    // With the new line off, the marker is exactly one byte, which the count below relies on.
    form->NewLine_CB->setChecked(false);
    form->Button_Send->click();  // a marker: nothing else came before it
    ASSERT_TRUE(device.WaitReceived(int(c.sent.size()) + 1, 5000));
    EXPECT_EQ(device.Received().toHex(' '), (c.sent + "!").toHex(' '));
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
    EXPECT_EQ(form->Memo->LineCount(), 0) << "sending logged a line";
}

// The CR button and the new line are independent, so the second case expects two CRs before the
// LF. The last case checks that bytes above 127 reach the device unchanged.
INSTANTIATE_TEST_SUITE_P(
    Compositions, SendComposition,
    ::testing::Values(
        Composition{"empty_with_new_line", "", {}, true, "\r\n"},
        Composition{"letters_and_controls", "AB", {"STX", "CR"}, true, "AB\x02\r\r\n"},
        Composition{"without_new_line", "AB", {}, false, "AB"},
        Composition{"button_twice", "", {"ETX", "ETX"}, false, "\x03\x03"},
        Composition{"all_fifteen_buttons",
                    "",
                    {"SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "TAB", "LF", "CR", "DLE", "DC1", "DC2", "NAK", "ESC", "FS"},
                    false,
                    "\x01\x02\x03\x04\x05\x06\x09\x0a\x0d\x10\x11\x12\x15\x1b\x1c"},
        Composition{"polish_letters", "\xb3\xf3\xbf", {}, false, "\xb3\xf3\xbf"}),
    [](const auto& info) { return std::string(info.param.what); });

// Silence can't be waited for, so a later "Z" proves it: whatever the first click wrote would
// stand before the Z.
TEST_F(SendTest, EmptyTextWithoutNewLineWritesNothing)
{
    OpenPort();
    form->NewLine_CB->setChecked(false);
    form->Button_Send->click();
    form->Edit_Data->SetBytes("Z");
    form->Button_Send->click();
    ASSERT_TRUE(device.WaitReceived(1, 5000));
    EXPECT_EQ(device.Received(), "Z");
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
}

TEST_F(SendTest, SendingAgainSendsTheSameBytesAndKeepsTheBox)
{
    OpenPort();
    form->Edit_Data->SetBytes("W\x02");
    form->Button_Send->click();
    form->Button_Send->click();
    // Each click writes W, 02, CR and LF, so two clicks make eight bytes. The new-line box is not
    // touched here and has to start out checked.
    ASSERT_TRUE(device.WaitReceived(8, 5000));
    EXPECT_EQ(device.Received(), "W\x02\r\nW\x02\r\n");
    EXPECT_EQ(form->Edit_Data->Bytes(), "W\x02");
    EXPECT_TRUE(form->NewLine_CB->isChecked());
}

TEST_F(SendTest, EnterInTheTextBoxSends)
{
    OpenPort();
    form->Edit_Data->SetBytes("hi");
    form->Edit_Data->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    // sendEvent delivers the key directly and returns after it was handled, so no event loop is
    // needed before the checks.
    QApplication::sendEvent(form->Edit_Data, &enter);
    ASSERT_TRUE(device.WaitReceived(4, 5000));
    EXPECT_EQ(device.Received(), "hi\r\n");
    // Had Enter also clicked Button_Open, the port would now be closed.
    EXPECT_TRUE(form->ComPort->Connected());
}

TEST_F(SendTest, EnterOnAFocusedButtonClicksThatButton)
{
    OpenPort();
    form->Edit_Data->SetBytes("hi");
    // Clicking Button_Open on an open port closes it, which is how the test sees that Enter
    // reached this button.
    form->Button_Open->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(form->Button_Open, &enter);
    EXPECT_FALSE(form->ComPort->Connected());
    EXPECT_TRUE(services.errors.isEmpty()) << "Enter went to the send button";
}

TEST_F(SendTest, EnterOutsideTheTextBoxSendsNothing)
{
    OpenPort();
    form->NewLine_CB->setChecked(false);
    form->Edit_Data->SetBytes("hi");
    for (QWidget* focused : std::initializer_list<QWidget*>{form->Memo, form->NewLine_CB}) {
        focused->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(focused, &enter);
    }
    // Whatever those two Enters sent would arrive before this.
    form->Edit_Data->SetBytes("B");
    form->Button_Send->click();
    ASSERT_TRUE(device.WaitReceived(1, 5000));
    EXPECT_EQ(device.Received(), "B");
}

TEST_F(SendTest, WithThePortClosedTheWriteFailsAndNothingElseChanges)
{
    form->Edit_Data->SetBytes("abc");
    form->Button_Send->click();
    // The size is asserted first because the next line indexes the list.
    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_THAT(services.errors[0].toStdString(), PortError("WriteFile function failed"));
    EXPECT_FALSE(form->ComPort->Connected());
    EXPECT_EQ(form->Edit_Data->Bytes(), "abc");
    EXPECT_EQ(Caption(), QString::fromUtf8("Otwórz PORT"));
}

TEST_F(SendTest, ControlButtonsWorkWithThePortClosed)
{
    ClickControl("STX");
    ClickControl("FS");
    // STX is 02 and FS is 1c; the buttons edit the box and need no port.
    EXPECT_EQ(form->Edit_Data->Bytes(), "\x02\x1c");
    EXPECT_FALSE(form->ComPort->Connected());
    EXPECT_TRUE(services.errors.isEmpty());
}

}  // namespace
}  // namespace terminaltest
