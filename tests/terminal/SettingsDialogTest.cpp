// The settings dialog "Setup": what it offers, Cancel, OK, and the reopen on
// a changed port name, driven through Button_Settings as a technician would.
#include "FormFixture.h"
#include "SettingsDialogDriver.h"
#include "terminal/widgets/PortEntryDelegate.h"
#include "terminal/widgets/ComSetupDialog.h"
#include "tests/serial/FakeDeviceTree.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <functional>

namespace terminaltest {
namespace {

using namespace serial;
using namespace terminal;
using testsupport::PumpUntil;

// Returns the texts in display order, so comparing the result checks the sorting as well as the
// contents.
QStringList Items(const QComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// The fields hold the texts shown in the lists, not enum values. The tests fill them by position,
// so a reordered field would silently send a text to the wrong list.
struct Choices {
    QString port, baud, dataBits, stopBits, parity, flow;
};

// Picks an entry in each of the six lists. A text that is not offered fails the test inside
// Choose, but the remaining lists are still set.
void ChooseAll(TComSetupDialog& dialog, const Choices& c)
{
    Choose(dialog.PortList(), c.port);
    Choose(dialog.BaudRateList(), c.baud);
    Choose(dialog.DataBitsList(), c.dataBits);
    Choose(dialog.StopBitsList(), c.stopBits);
    Choose(dialog.ParityList(), c.parity);
    Choose(dialog.FlowControlList(), c.flow);
}

class SettingsDialogTest : public FormTest {
protected:
    // Returns after the dialog has closed, so a drive function may capture the test's locals by
    // reference.
    void RunDialog(const std::function<void(TComSetupDialog&)>& drive) { RunSettingsDialog(*form, drive); }

    // Holds the six settings the dialog edits. The defaulted comparison covers every field, so one
    // added here is compared as soon as Settings() fills it.
    struct Snapshot {
        QString port;
        TBaudRate baud;
        TDataBits dataBits;
        TStopBits stopBits;
        TComParity parity;
        TComFlowControl flow;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot Settings() const
    {
        const TComPort& p = *form->ComPort;
        // The values are matched to the Snapshot fields by position; keep both in the same order.
        return {p.Port(), p.BaudRate(), p.DataBits(), p.StopBits(), p.Parity(), p.FlowControl()};
    }
};

// Builds the dialog directly on the port and reads its widgets without running it modally. COM10
// is expected before COM2 because the names sort as text, not by number.
TEST_F(SettingsDialogTest, OffersTheChoicesAndStartsAtThePortsValues)
{
    AddDevice("COM1", devsim::MakeSilent());
    AddDevice("COM2", devsim::MakeSilent());
    AddDevice("COM10", devsim::MakeSilent());
    TComPort& port = *form->ComPort;
    port.SetPort("COM2");
    // Each value set here sits below the first entry of its list, so a dialog that ignored the
    // port and stayed at index 0 would fail.
    port.SetBaudRate(br128000);
    port.SetDataBits(dbSeven);
    port.SetStopBits(sbOne5StopBits);
    port.SetParity({prMark});
    TComFlowControl software;
    software.SetFlowControl(fcSoftware);
    port.SetFlowControl(software);

    TComSetupDialog dialog(port);
    EXPECT_EQ(dialog.windowTitle(), "Setup");
    auto* group = dialog.findChild<QGroupBox*>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), " Settings ");
    EXPECT_EQ(dialog.OkButton()->text(), "OK");
    EXPECT_TRUE(dialog.OkButton()->isDefault());
    EXPECT_EQ(dialog.CancelButton()->text(), "Cancel");

    struct List {
        QComboBox* list;
        const char* label;
        QStringList items;
        QString current;
    };
    const List lists[] = {
        {dialog.PortList(), "Port", {"COM1", "COM10", "COM2"}, "COM2"},
        {dialog.BaudRateList(), "Baud rate",
         {"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000", "57600",
          "115200", "128000", "256000"},
         "128000"},
        {dialog.DataBitsList(), "Data bits", {"5", "6", "7", "8"}, "7"},
        {dialog.StopBitsList(), "Stop bits", {"1", "1.5", "2"}, "1.5"},
        {dialog.ParityList(), "Parity", {"None", "Odd", "Even", "Mark", "Space"}, "Mark"},
        {dialog.FlowControlList(), "Flow control", {"Hardware", "Software", "None", "Custom"}, "Software"},
    };
    // Labels are looked up through the layout, which checks that each one stands beside its own
    // list. From here on the local name hides the fixture's form.
    auto* form = qobject_cast<QFormLayout*>(group->layout());
    ASSERT_NE(form, nullptr);
    for (const List& l : lists) {
        EXPECT_EQ(Items(l.list), l.items) << l.label;
        EXPECT_EQ(l.list->currentText(), l.current) << l.label;
        auto* label = qobject_cast<QLabel*>(form->labelForField(l.list));
        ASSERT_NE(label, nullptr) << l.label;
        EXPECT_EQ(label->text(), l.label);
    }
}

// COM7 has no device, yet it is listed first and selected. Without that, pressing OK after
// changing something else would replace the port name with another one.
TEST_F(SettingsDialogTest, KeepsACurrentPortThatIsNotPresent)
{
    AddDevice("COM1", devsim::MakeSilent());
    form->ComPort->SetPort("COM7");
    TComSetupDialog dialog(*form->ComPort);
    EXPECT_EQ(Items(dialog.PortList()), (QStringList{"COM7", "COM1"}));
    EXPECT_EQ(dialog.PortList()->currentText(), "COM7");
}

// The port is open, so a choice applied by mistake would show either in the settings or in the
// connection and caption.
TEST_F(SettingsDialogTest, CancelChangesNothingEvenWithListsChanged)
{
    AddDevice("COM1", devsim::MakeSilent());
    AddDevice("COM2", devsim::MakeSilent());
    OpenPort();
    // Taken after opening, so that changes made by the opening itself don't count as changes made
    // by the dialog.
    const Snapshot before = Settings();

    RunDialog([](TComSetupDialog& d) {
        ChooseAll(d, {"COM2", "19200", "7", "2", "Even", "Hardware"});
        d.CancelButton()->click();
    });

    EXPECT_EQ(Settings(), before);
    EXPECT_TRUE(form->ComPort->Connected());
    EXPECT_EQ(Caption(), "Close");
    EXPECT_TRUE(services.errors.isEmpty());
}

// With the port closed, a new port name must be stored without opening anything. The caption is
// still the one the form shows before its first open.
TEST_F(SettingsDialogTest, OkOnAClosedPortOnlyChangesTheSettings)
{
    AddDevice("COM1", devsim::MakeSilent());
    AddDevice("COM2", devsim::MakeSilent());

    RunDialog([](TComSetupDialog& d) {
        ChooseAll(d, {"COM2", "19200", "7", "2", "Even", "Hardware"});
        d.OkButton()->click();
    });

    const TComPort& port = *form->ComPort;
    EXPECT_EQ(port.Port(), "COM2");
    EXPECT_EQ(port.BaudRate(), br19200);
    EXPECT_EQ(port.DataBits(), dbSeven);
    EXPECT_EQ(port.StopBits(), sbTwoStopBits);
    EXPECT_EQ(port.Parity().Bits, prEven);
    EXPECT_EQ(port.FlowControl().GetFlowControl(), fcHardware);
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(Caption(), QString::fromUtf8("Otwórz PORT"));
    EXPECT_TRUE(services.errors.isEmpty());
}

TEST_F(SettingsDialogTest, ANetworkPortTypedInIsThePortsName)
{
    RunDialog([](TComSetupDialog& d) {
        d.PortList()->setFocus();
        // The typed keys replace the current name; without the selection they would be inserted
        // into it.
        d.PortList()->lineEdit()->selectAll();
        QTest::keyClicks(d.PortList()->lineEdit(), "rfc2217://127.0.0.1:4001");
        // The port is closed, so OK stores the address without connecting to it.
        d.OkButton()->click();
    });
    EXPECT_EQ(form->ComPort->Port(), "rfc2217://127.0.0.1:4001");
    EXPECT_TRUE(services.errors.isEmpty());

    // Offered first the next time, as any current name is.
    RunDialog([](TComSetupDialog& d) {
        EXPECT_EQ(d.PortList()->currentText(), "rfc2217://127.0.0.1:4001");
        d.CancelButton()->click();
    });
}

// The dialog's OK has to close COM1, open COM2 and carry the line settings over. The test checks
// the order through the captions and the target by sending text that the second device alone may
// receive.
TEST_F(SettingsDialogTest, OkWithAnotherPortReopensOnTheNewDevice)
{
    devsim::Device& first = AddDevice("COM1", devsim::MakeSilent());
    devsim::Device& second = AddDevice("COM2", devsim::MakeSilent());
    OpenPort();

    QStringList captions;  // around the reopen's open notification
    // The form's own handler is kept and called from the replacement, because it is what updates
    // the caption.
    const auto opened = form->ComPort->OnAfterOpen;
    // Records the caption on both sides of the form's handler. "Open" before it shows that the
    // close was already handled, and "Close" after it shows that the handler ran for the new port.
    form->ComPort->OnAfterOpen = [&] {
        captions << Caption();
        opened();
        captions << Caption();
    };
    RunDialog([](TComSetupDialog& d) {
        ChooseAll(d, {"COM2", "19200", "8", "1", "None", "None"});
        d.OkButton()->click();
    });

    ASSERT_TRUE(form->ComPort->Connected()) << services.errors.join('\n').toStdString();
    EXPECT_EQ(form->ComPort->Port(), "COM2");
    EXPECT_EQ(Caption(), "Close");
    EXPECT_EQ(captions, (QStringList{"Open", "Close"}));
    // The baud rate is read from the device, which proves that the setting reached the reopened
    // line and not just the component.
    EXPECT_EQ(second.CurrentLine().baud, 19200);

    form->Edit_Data->SetBytes("hello");
    form->Button_Send->click();
    // Seven bytes are the five letters and the CR LF of the new-line box.
    EXPECT_TRUE(second.WaitReceived(7, 5000));
    EXPECT_EQ(second.Received(), "hello\r\n");
    EXPECT_TRUE(first.Received().isEmpty());
    EXPECT_TRUE(services.errors.isEmpty()) << services.errors.join('\n').toStdString();
}

// The port name is applied before the other settings, and a failing reopen stops the rest. The
// test pins that state: new name, port closed, one error, and the old 9600 baud, 8 data bits and
// no flow control.
TEST_F(SettingsDialogTest, AFailedReopenLeavesThePortClosedUnderTheNewName)
{
    devsim::Device& first = AddDevice("COM1", devsim::MakeSilent());
    devsim::Device& second = AddDevice("COM2", devsim::MakeSilent());
    OpenPort();

    RunDialog([&](TComSetupDialog& d) {
        ChooseAll(d, {"COM2", "19200", "7", "2", "Even", "Hardware"});
        // The device must go after ChooseAll, which needs COM2 in the list, and before OK, which
        // tries to open it.
        RemoveDevice(second);  // unplugged while the dialog was open
        d.OkButton()->click();
    });

    ASSERT_EQ(services.errors.size(), 1);
    EXPECT_THAT(services.errors[0].toStdString(), PortError("Unable to open com port"));
    const TComPort& port = *form->ComPort;
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(port.Port(), "COM2");
    EXPECT_EQ(Caption(), "Open");
    EXPECT_EQ(port.BaudRate(), br9600) << "a choice after the port name was applied";
    EXPECT_EQ(port.DataBits(), dbEight);
    EXPECT_EQ(port.FlowControl().GetFlowControl(), fcNone);

    // The update was ended: a setting changed later reaches the device at once.
    form->ComPort->SetPort("COM1");
    form->ComPort->OpenPort();
    // While an update is still pending, a setting would be held back; seeing 4800 on the device
    // shows that the failed apply ended its update.
    form->ComPort->SetBaudRate(br4800);
    EXPECT_EQ(first.CurrentLine().baud, 4800);
}

// An entry without a tooltip yields an empty string, so positions match those of Items().
QStringList ToolTips(const QComboBox* list)
{
    QStringList tips;
    for (int i = 0; i < list->count(); ++i)
        tips << list->itemData(i, Qt::ToolTipRole).toString();
    return tips;
}

// The description has two lines: what the device is, and its stable name. Tooltip and description
// line show both, while the open list shows the first. It must agree with the adapter that
// PlugFtdi() adds.
const QString kFtdiText = "/dev/ttyUSB0: USB adapter FTDI FT232R USB UART (0403:6001), serial number A50285BI\n"
                          "stable name /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

// Ports here come from a fake device tree instead of simulated devices. A dialog sees them when it
// is given fake.Tree(), and a port is offered under a COM name once MapEntry has linked that name
// to a path in the tree.
class SettingsDialogPorts : public SettingsDialogTest {
protected:
    serialtest::FakeDeviceTree fake;
    void MapEntry(const QString& com, const QString& systemPath)
    {
        ASSERT_TRUE(env.MapPort(com, fake.Path(systemPath)));
    }
    void PlugFtdi()
    {
        // The strings are maker, product, serial number, vendor id and product id, as they
        // reappear in kFtdiText.
        fake.AddUsbAdapter("ttyUSB0", "1-1", {"FTDI", "FT232R USB UART", "A50285BI", "0403", "6001"},
                           "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    }
};

// Follows one description through the places that show it: tooltip, line under the list, and text
// beside the entry. The unmapped current port COM7 comes first, then the mapped ones in text
// order.
TEST_F(SettingsDialogPorts, DescribesTheChosenPortUnderTheListAndEachEntryInItsTooltip)
{
    PlugFtdi();
    fake.AddUart("ttyS1", 4);
    fake.AddUart("ttyS2", 0);
    MapEntry("COM5", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    MapEntry("COM2", "/dev/ttyS1");
    MapEntry("COM3", "/dev/ttyS2");  // a slot with no UART: not offered
    form->ComPort->SetPort("COM7");

    TComSetupDialog dialog(*form->ComPort, nullptr, fake.Tree());
    EXPECT_EQ(Items(dialog.PortList()), (QStringList{"COM7", "COM2", "COM5"}));
    EXPECT_EQ(ToolTips(dialog.PortList()), (QStringList{"no device present", "/dev/ttyS1: built-in UART", kFtdiText}));
    EXPECT_EQ(dialog.PortDescriptionLine()->text(), "no device present");
    // The line under the list has to follow the selection at once, without the dialog being shown.
    Choose(dialog.PortList(), "COM5");
    EXPECT_EQ(dialog.PortDescriptionLine()->text(), kFtdiText);
    EXPECT_TRUE(dialog.PortDescriptionLine()->textInteractionFlags() & Qt::TextSelectableByMouse)
        << "the stable name must be copyable";
    Choose(dialog.PortList(), "COM2");
    EXPECT_EQ(dialog.PortDescriptionLine()->text(), "/dev/ttyS1: built-in UART");


    // Beside each entry of the open list: the first line of its description,
    // with room for all of it.
    EXPECT_EQ(PortEntryDelegate::Beside(kFtdiText),
              "/dev/ttyUSB0: USB adapter FTDI FT232R USB UART (0403:6001), serial number A50285BI");
    QAbstractItemView* view = dialog.PortList()->view();
    ASSERT_NE(dynamic_cast<PortEntryDelegate*>(dialog.PortList()->itemDelegate()), nullptr);
    // The width of the description alone. The COM5 row, row 2, has to ask for more than this
    // because its name is drawn too, and the popup's minimum width must hold each row so that
    // nothing is cut off.
    const int besideWidth = view->fontMetrics().horizontalAdvance(PortEntryDelegate::Beside(kFtdiText));
    for (int row = 0; row < dialog.PortList()->count(); ++row) {
        const int width = view->sizeHintForIndex(view->model()->index(row, 0)).width();
        EXPECT_LE(width, view->minimumWidth()) << row;
        if (row == 2) {
            EXPECT_GT(width, besideWidth);
        }
    }

    // COM2 is the current choice at this point.
    dialog.ApplyTo(*form->ComPort);
    EXPECT_EQ(form->ComPort->Port(), "COM2") << "the entry, not its description, is stored";
}

// Network ports have no entry in the device tree, so they are offered on the strength of a
// well-formed address. COM8 is left out for its port number 0, and the current address is listed
// first although no map entry names it.
TEST_F(SettingsDialogPorts, AMapEntryLinkedToANetworkPortIsOfferedAndDescribedByWhereItConnects)
{
    // Nothing listens there: listing and describing connect to nothing.
    fake.AddUart("ttyS1", 4);
    MapEntry("COM2", "/dev/ttyS1");
    ASSERT_TRUE(env.MapPort("COM7", "rfc2217://127.0.0.1:4001"));
    ASSERT_TRUE(env.MapPort("COM8", "tcp://127.0.0.1:0"));  // malformed: no port
    form->ComPort->SetPort("tcp://[::1]:4002");

    TComSetupDialog dialog(*form->ComPort, nullptr, fake.Tree());
    EXPECT_EQ(Items(dialog.PortList()), (QStringList{"tcp://[::1]:4002", "COM2", "COM7"}));
    EXPECT_EQ(ToolTips(dialog.PortList()), (QStringList{"network port tcp://[::1]:4002", "/dev/ttyS1: built-in UART",
                                                        "network port rfc2217://127.0.0.1:4001"}));
    Choose(dialog.PortList(), "COM7");
    EXPECT_EQ(dialog.PortDescriptionLine()->text(), "network port rfc2217://127.0.0.1:4001");
}

// A loop entry needs nothing to exist, while a replay entry is offered when its file does. COM10
// and COM11 differ in just that, and COM11 must be missing from the list.
TEST_F(SettingsDialogPorts, LoopAndReplayEntriesAreOfferedWhenThereAndDescribedByWhatTheyAre)
{
    QTemporaryDir dir;
    QFile saved(dir.filePath("scale.bin"));
    // Opening for writing creates the file; it stays empty, since its presence is what counts
    // here.
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.close();
    fake.AddUart("ttyS1", 4);
    MapEntry("COM2", "/dev/ttyS1");
    ASSERT_TRUE(env.MapPort("COM9", "loop://bench"));
    ASSERT_TRUE(env.MapPort("COM10", "replay://" + saved.fileName()));
    ASSERT_TRUE(env.MapPort("COM11", "replay://" + dir.filePath("missing.bin")));  // not there: not offered
    form->ComPort->SetPort("loop://typed");

    TComSetupDialog dialog(*form->ComPort, nullptr, fake.Tree());
    EXPECT_EQ(Items(dialog.PortList()), (QStringList{"loop://typed", "COM10", "COM2", "COM9"}));
    EXPECT_EQ(ToolTips(dialog.PortList()),
              (QStringList{"in-process loop device loop://typed", "replay of received bytes replay://" + saved.fileName(),
                           "/dev/ttyS1: built-in UART", "in-process loop device loop://bench"}));
}

// The product name comes from the device, so it may hold markup, words that imitate the
// stable-name line, and great length. The dialog must show all of it as plain words inside its own
// layout.
TEST_F(SettingsDialogPorts, AForgedAdapterCannotDrawLinesOrWidenTheDialog)
{
    const QString forged = "<b>Scale</b><br>stable name /dev/serial/by-id/forged" + QString(5000, QLatin1Char('W'));
    fake.AddUsbAdapter("ttyUSB0", "1-1", {"Maker", forged, "1", "0403", "6001"}, "usb-Maker-if00-port0");
    MapEntry("COM5", "/dev/ttyUSB0");
    form->ComPort->SetPort("COM5");

    TComSetupDialog dialog(*form->ComPort, nullptr, fake.Tree());
    QLabel* line = dialog.PortDescriptionLine();
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    EXPECT_TRUE(line->text().contains("<b>Scale</b><br>")) << "shown as the device wrote it, not as markup";
    // The one line break is the dialog's own, before the real stable name; the <br> in the product
    // name must not add another.
    EXPECT_EQ(line->text().count('\n'), 1);
    // 5000 letters W on a single unwrapped line would be far wider than this limit.
    EXPECT_LT(dialog.sizeHint().width(), 1500);

    // The entry's tooltip shows the same words as text.
    dialog.show();
    QAbstractItemView* view = dialog.PortList()->view();
    auto* delegate = dynamic_cast<PortEntryDelegate*>(dialog.PortList()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const QModelIndex entry = view->model()->index(0, 0);
    // The tooltip is requested by calling the delegate with a hand-made event, so the test needs
    // no mouse and no open popup.
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), QPoint(100, 100));
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 100, 20);
    EXPECT_TRUE(delegate->helpEvent(&help, view, option, entry));
    // QToolTip displays text that looks like markup as rich text, so the delegate has to escape
    // it; the escaped form is what is expected here.
    EXPECT_TRUE(QToolTip::text().contains("&lt;b&gt;Scale&lt;/b&gt;&lt;br&gt;")) << QToolTip::text().toStdString();
    // The tooltip is shared by the whole application and would otherwise outlive this test.
    QToolTip::hideText();
}

// The open dialog has to notice devices coming and going by itself. PumpUntil keeps events running
// so that it can, and the other lists must keep their choices when the port list is rebuilt.
TEST_F(SettingsDialogPorts, AnAdapterPluggedAndPulledWhileOpenComesAndGoesAndTheChoicesStay)
{
    fake.AddUart("ttyS1", 4);
    MapEntry("COM2", "/dev/ttyS1");
    MapEntry("COM5", "/dev/ttyUSB0");  // pinned before the adapter is plugged in
    form->ComPort->SetPort("COM2");
    TComSetupDialog dialog(*form->ComPort, nullptr, fake.Tree());
    dialog.show();
    // COM5 is mapped, but its device is absent and it is not the current port, so it is not
    // offered yet.
    EXPECT_EQ(Items(dialog.PortList()), QStringList{"COM2"});
    Choose(dialog.BaudRateList(), "19200");
    Choose(dialog.ParityList(), "Even");

    PlugFtdi();
    ASSERT_TRUE(PumpUntil([&] { return Items(dialog.PortList()) == QStringList{"COM2", "COM5"}; }, 3000))
        << Items(dialog.PortList()).join(' ').toStdString();
    EXPECT_EQ(dialog.PortList()->currentText(), "COM2");
    EXPECT_EQ(ToolTips(dialog.PortList()).last(), kFtdiText);
    // Chosen before the adapter is pulled, to cover the case where the selected entry itself loses
    // its device.
    Choose(dialog.PortList(), "COM5");

    fake.Remove("/dev/ttyUSB0");
    ASSERT_TRUE(PumpUntil([&] { return dialog.PortDescriptionLine()->text() == "no device present"; }, 3000));
    // The chosen entry stays although its device went, so OK still stores it.
    EXPECT_EQ(Items(dialog.PortList()), (QStringList{"COM5", "COM2"}));
    EXPECT_EQ(dialog.PortList()->currentText(), "COM5");
    EXPECT_EQ(dialog.BaudRateList()->currentText(), "19200");
    EXPECT_EQ(dialog.ParityList()->currentText(), "Even");
}

// Repeats the plug and unplug check inside the real modal dialog, with simulated devices. The
// lists are recorded in the callback and compared after the dialog has closed.
TEST_F(SettingsDialogTest, ADeviceAddedWhileTheModalDialogIsOpenIsOfferedAndOneRemovedIsNot)
{
    AddDevice("COM1", devsim::MakeSilent());
    devsim::Device& second = AddDevice("COM2", devsim::MakeSilent());
    QStringList before, added, removed;
    RunDialog([&](TComSetupDialog& d) {
        before = Items(d.PortList());
        // Changed before the port list is refreshed twice, so the check before OK shows that a
        // refresh does not reset it.
        Choose(d.FlowControlList(), "Hardware");
        AddDevice("COM3", devsim::MakeSilent());
        // The result is not checked here; if the wait times out, the recorded list is wrong and
        // the comparison at the end fails.
        PumpUntil([&] { return d.PortList()->count() == 3; }, 3000);
        added = Items(d.PortList());
        RemoveDevice(second);
        PumpUntil([&] { return d.PortList()->count() == 2; }, 3000);
        removed = Items(d.PortList());
        EXPECT_EQ(d.FlowControlList()->currentText(), "Hardware");
        d.OkButton()->click();
    });
    EXPECT_EQ(before, (QStringList{"COM1", "COM2"}));
    EXPECT_EQ(added, (QStringList{"COM1", "COM2", "COM3"}));
    EXPECT_EQ(removed, (QStringList{"COM1", "COM3"}));
    EXPECT_EQ(form->ComPort->FlowControl().GetFlowControl(), fcHardware);
}

// A list entry and the four flow settings it stands for: RTS control, CTS on output, and XON/XOFF
// in each direction.
struct FlowCase {
    const char* choice;
    TRTSFlowControl rts;
    bool outCts, xonIn, xonOut;
};

class SettingsDialogFlow : public SettingsDialogTest, public ::testing::WithParamInterface<FlowCase> {};

// Starts from settings that no named choice describes, applies one choice, and compares the whole
// flow control. The DTR and DSR settings and TxContinueOnXoff must come through unchanged.
TEST_P(SettingsDialogFlow, SetsTheFourFlowSettingsOfTheChoiceOnly)
{
    AddDevice("COM1", devsim::MakeSilent());
    TComFlowControl custom;  // matches no named choice
    custom.ControlRTS = rtsEnable;
    custom.OutCTSFlow = false;
    // XON/XOFF on for input but off for output is what keeps this from matching: Software has both
    // on, Hardware and None both off.
    custom.XonXoffIn = true;
    custom.XonXoffOut = false;
    custom.ControlDTR = dtrDisable;
    custom.OutDSRFlow = true;
    custom.DSRSensitivity = true;
    custom.TxContinueOnXoff = true;
    form->ComPort->SetFlowControl(custom);

    const FlowCase c = GetParam();
    TComSetupDialog dialog(*form->ComPort);
    EXPECT_EQ(dialog.FlowControlList()->currentText(), "Custom");
    Choose(dialog.FlowControlList(), c.choice);
    dialog.ApplyTo(*form->ComPort);

    // Copied from the starting value so that the fields not overwritten below are expected to stay
    // as they were.
    TComFlowControl expected = custom;
    expected.ControlRTS = c.rts;
    expected.OutCTSFlow = c.outCts;
    expected.XonXoffIn = c.xonIn;
    expected.XonXoffOut = c.xonOut;
    EXPECT_EQ(form->ComPort->FlowControl(), expected);
}

// The Custom row repeats the starting values, so choosing it must change nothing. The choice text
// also serves as the test name, so it has to be free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Choices, SettingsDialogFlow,
                         ::testing::Values(FlowCase{"Hardware", rtsHandshake, true, false, false},
                                           FlowCase{"Software", rtsDisable, false, true, true},
                                           FlowCase{"None", rtsDisable, false, false, false},
                                           FlowCase{"Custom", rtsEnable, false, true, false}),
                         [](const auto& info) { return std::string(info.param.choice); });

}  // namespace
}  // namespace terminaltest
