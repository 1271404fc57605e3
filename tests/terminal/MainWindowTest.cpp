// The window as designed: its state right after start, its controls, tab
// order and the panels' alignment when resized.
#include "FormFixture.h"
#include "app/ProbeForms.h"
#include "terminal/widgets/ComLed.h"
#include "terminal/BevelPanel.h"
#include "terminal/DesignUnits.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <algorithm>

namespace terminaltest {
namespace {

using terminal::DesignUnits;

// The class adds nothing to FormTest; its own name only groups the window tests. Places and sizes
// are written in design units and converted by DesignUnits for the form at hand before they are
// compared with live geometry, whereas captions, parents and tab order are compared as literal
// text. Tables find widgets by object name, so renaming a control fails here even when nothing on
// screen changes.
class MainWindowTest : public FormTest {};

TEST_F(MainWindowTest, StateRightAfterStart)
{
    // The object stays alive until the test ends, so the checks below run with it in place:
    // creating it must show no further window and report no error or message.
    app::ProbeForms probes(*form);
    form->show();
    // Showing the window leaves events queued; they have to run before size, focus and visibility
    // are read.
    QApplication::processEvents();

    const DesignUnits du(*form);
    EXPECT_EQ(form->size(), QSize(du(849), du(477)));
    EXPECT_FALSE(form->ComPort->Connected());
    // This Polish caption lasts only until the port is first opened. After that the button
    // alternates between "Close" and "Open".
    EXPECT_EQ(Caption(), QString::fromUtf8("Otwórz PORT"));
    for (const terminal::TComLed* lamp : form->ComLeds)
        EXPECT_FALSE(lamp->IsOn()) << lamp->objectName().toStdString();
    EXPECT_EQ(form->Memo->LineCount(), 0);
    EXPECT_TRUE(form->NewLine_CB->isChecked());
    EXPECT_TRUE(form->Edit_Data->Bytes().isEmpty());
    // Asking the form rather than the application gives the child that holds or would get the
    // focus, so the check doesn't depend on the window being active.
    EXPECT_EQ(form->focusWidget(), form->Button_Open.data());
    // isVisible() is false for children of a window that isn't shown, so these two checks prove
    // something only after show().
    EXPECT_FALSE(form->Button3->isVisible());
    EXPECT_FALSE(form->Button4->isVisible());

    QWidgetList visible;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            visible << w;
    EXPECT_EQ(visible, QWidgetList{form.get()});
    EXPECT_TRUE(services.errors.isEmpty());
    EXPECT_TRUE(services.messages.isEmpty());
}

// One row of the design table. The place is relative to the named parent, so parent and place have
// to be changed together when a control moves to another panel.
struct ControlDesign {
    const char* name;
    const char* parent;
    QRect place;  // design units
    // UTF-8 text, compared only for button widgets. Edit_Data has nullptr here because it is never
    // compared.
    const char* caption;
};

TEST_F(MainWindowTest, ControlsCarryTheirDesignNamesCaptionsAndPlaces)
{
    const ControlDesign controls[] = {
        {"Button_Open", "Panel2", {9, 10, 88, 31}, "Otwórz PORT"},
        {"Button_Settings", "Panel2", {103, 10, 120, 31}, "Ustawienia Portu"},
        {"Button1", "Panel2", {11, 47, 70, 30}, "Kasuj"},
        {"Bt_Load", "Panel2", {87, 47, 67, 31}, "Ładuj"},
        {"Bt_Store", "Panel2", {160, 47, 65, 31}, "Store"},
        {"Edit_Data", "Panel2", {6, 84, 219, 24}, nullptr},
        {"NewLine_CB", "Panel2", {6, 114, 110, 21}, "Send new line"},
        {"Button_Send", "Panel2", {6, 141, 216, 31}, "Wyślij do portu"},
        {"Button22", "Panel2", {6, 177, 219, 25}, "Test Rendo 1.6"},
        {"Button10", "Panel2", {6, 208, 219, 28}, "Test POSSCALE"},
        {"Button2", "Panel2", {6, 242, 219, 31}, "Test_Plim"},
        {"Button7", "Panel5", {16, 6, 75, 25}, "Koniec"},
        {"Button4", "Panel5", {111, 6, 98, 27}, "Test_Sorvik-Kantu"},
        {"Button3", "Panel5", {232, 6, 105, 27}, "Test Sorvik-Dorsk"},
    };
    const DesignUnits du(*form);
    for (const ControlDesign& c : controls) {
        auto* widget = form->findChild<QWidget*>(c.name);
        // ASSERT rather than EXPECT, because the lines below dereference the pointer.
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_EQ(widget->parentWidget()->objectName(), c.parent) << c.name;
        QRect expected = du.Rect(c.place.x(), c.place.y(), c.place.width(), c.place.height());
        // The check box grows past its design width only as far as its caption needs.
        if (qobject_cast<QCheckBox*>(widget))
            expected.setWidth(std::max(expected.width(), widget->sizeHint().width()));
        EXPECT_EQ(widget->geometry(), expected) << c.name;
        // A check box is a QAbstractButton too, so the caption of NewLine_CB is compared here as
        // well.
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            EXPECT_EQ(button->text(), QString::fromUtf8(c.caption)) << c.name;
        }
    }
    EXPECT_TRUE(form->Button_Send->isDefault());
    EXPECT_EQ(form->Memo->objectName(), "Memo");
    EXPECT_EQ(form->Memo->parentWidget(), form->Panel4);
}

// The tags are the decimal ASCII codes of the captions, for example STX 2, CR 13 and ESC 27. Rows
// stand in screen order from top to bottom, which isn't the order of the button numbers, and each
// button is compared with the row before it.
TEST_F(MainWindowTest, ControlCharacterButtonsStandInOrderWithTheirTags)
{
    struct Design {
        const char* name;
        const char* caption;
        int tag;
    };
    const Design buttons[] = {
        {"Button5", "SOH", 1},   {"Button6", "STX", 2},   {"Button9", "ETX", 3},   {"Button8", "EOT", 4},
        {"Button11", "ENQ", 5},  {"Button13", "ACK", 6},  {"Button12", "TAB", 9},  {"Button15", "LF", 10},
        {"Button14", "CR", 13},  {"Button17", "DLE", 16}, {"Button16", "DC1", 17}, {"Button19", "DC2", 18},
        {"Button18", "NAK", 21}, {"Button21", "ESC", 27}, {"Button20", "FS", 28},
    };
    // Null for the first row, which has no neighbour to be compared with.
    const QPushButton* above = nullptr;
    for (const Design& d : buttons) {
        auto* button = form->Panel3->findChild<QPushButton*>(d.name);
        ASSERT_NE(button, nullptr) << d.name;
        EXPECT_EQ(button->text(), d.caption) << d.name;
        // A missing property converts to 0, and no row uses 0, so a button without a tag fails
        // here.
        EXPECT_EQ(button->property("Tag").toInt(), d.tag) << d.name;
        if (above) {
            EXPECT_EQ(button->size(), above->size()) << d.name;
            EXPECT_EQ(button->x(), above->x()) << d.name;
            // QRect::bottom() is the last row inside the rectangle: a button at y 0 with height 30
            // has bottom 29, so the next one may start at 29 or lower.
            EXPECT_GE(button->y(), above->geometry().bottom()) << d.name << " is not below " << above->text().toStdString();
        }
        above = button;
    }
    // The button's position is relative to Panel3. It can be compared with the window height
    // because Panel3 starts at the top of the window.
    EXPECT_LE(above->geometry().bottom(), DesignUnits(*form)(477)) << "the last button leaves the designed window";
}

TEST_F(MainWindowTest, LampsAsDesigned)
{
    // Both places are relative to Panel1. For the label only the top left corner is given, so its
    // size isn't checked.
    struct Lamp {
        const char* name;
        QRect place;
        serial::TLedSignal signal;
        terminal::TLedKind kind;
        const char* label;
        QPoint labelPlace;
    };
    const Lamp lamps[] = {
        {"ComLed1", {10, 10, 31, 31}, serial::lsCTS, terminal::lkPurpleLight, "CTS", {10, 39}},
        {"ComLed2", {47, 8, 31, 31}, serial::lsDSR, terminal::lkPurpleLight, "DSR", {47, 37}},
        {"ComLed3", {87, 8, 30, 31}, serial::lsRLSD, terminal::lkPurpleLight, "RLSD", {87, 37}},
        {"ComLed4", {129, 10, 31, 31}, serial::lsRing, terminal::lkYellowLight, "Ring", {129, 39}},
        {"ComLed5", {166, 10, 31, 31}, serial::lsTx, terminal::lkRedLight, "Tx", {174, 39}},
        {"ComLed6", {195, 10, 31, 31}, serial::lsRx, terminal::lkRedLight, "Rx", {203, 39}},
    };
    const DesignUnits du(*form);
    QList<QLabel*> labels = form->Panel1->findChildren<QLabel*>();
    for (const Lamp& l : lamps) {
        auto* lamp = form->Panel1->findChild<terminal::TComLed*>(l.name);
        ASSERT_NE(lamp, nullptr) << l.name;
        EXPECT_EQ(lamp->geometry(), du.Rect(l.place.x(), l.place.y(), l.place.width(), l.place.height())) << l.name;
        EXPECT_EQ(lamp->LedSignal(), l.signal) << l.name;
        EXPECT_EQ(lamp->Kind(), l.kind) << l.name;
        // Pointer comparison: the lamp must watch the very port object the form owns, not another
        // one with equal settings.
        EXPECT_EQ(lamp->ComPort(), form->ComPort.get()) << l.name;
        // Labels are found by their text instead of a name, and the first match counts, so a
        // second label with the same text in Panel1 could be measured instead.
        const auto label = std::find_if(labels.begin(), labels.end(), [&](QLabel* q) { return q->text() == l.label; });
        ASSERT_NE(label, labels.end()) << l.label;
        EXPECT_EQ((*label)->pos(), QPoint(du(l.labelPlace.x()), du(l.labelPlace.y()))) << l.label;
    }
}

TEST_F(MainWindowTest, TabOrderFollowsTheDesign)
{
    const QStringList expected = {"Button_Open", "Button_Settings", "Button_Send", "Button2", "Button1", "Bt_Load",
                                  "Bt_Store",    "Edit_Data",       "NewLine_CB",  "Button10", "Button22",
                                  "Button5",     "Button6",         "Button9",     "Button8",  "Button11",
                                  "Button13",    "Button12",        "Button15",    "Button14", "Button17",
                                  "Button16",    "Button19",        "Button18",    "Button21", "Button20",
                                  "Button7",     "Button4",         "Button3",     "Memo"};
    QStringList chain;
    QWidget* w = form->Button_Open;
    // Qt's focus chain is a ring, so the walk ends on returning to Button_Open. The size limit
    // stops it one name past the 30 expected, enough for the comparison to fail on a surplus
    // control.
    do {
        // Panels and labels are part of the ring as well; testing the TabFocus bit drops widgets
        // that Tab doesn't stop at. Visibility isn't asked, which is why the hidden Button4 and
        // Button3 are in the list.
        if (w->focusPolicy() & Qt::TabFocus)
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != form->Button_Open && chain.size() <= expected.size());
    EXPECT_EQ(chain, expected);
}

// Panel2 and Panel3 keep their widths at the right edge and Panel4 takes what is left. At the
// design width of 849, Panel2 starts at 849 - 233 = 616, Panel3 at 616 - 72 = 544, and Panel4 is
// 544 wide, all in design units.
TEST_F(MainWindowTest, PanelsKeepTheirAlignmentWhenResized)
{
    const DesignUnits du(*form);
    form->show();
    // The first size is the design's own; the other two are plain pixels, one for growing and one
    // for shrinking the window.
    for (const QSize size : {QSize(du(849), du(477)), QSize(1400, 900), QSize(500, 320)}) {
        form->resize(size);
        QApplication::processEvents();
        // Expectations use the size the form really took, which can differ from the requested one
        // if a minimum size or the window system intervenes.
        const QSize client = form->size();
        SCOPED_TRACE(testing::Message() << client.width() << "x" << client.height());

        const QRect p2 = form->Panel2->geometry();
        EXPECT_EQ(p2, QRect(client.width() - du(233), 0, du(233), client.height()));
        EXPECT_EQ(form->Panel3->geometry(), QRect(p2.left() - du(72), 0, du(72), client.height()));
        EXPECT_EQ(form->Panel4->geometry(), QRect(0, 0, p2.left() - du(72), client.height()));

        // Inside a panel the aligned children keep clear of its one-pixel bevel.
        const QRect in4 = form->Panel4->contentsRect();
        // bottom() is inclusive, hence the + 1. With one pixel per unit, a contents rectangle with
        // top 1 and height 475 has bottom 475, so Panel5 starts at 475 + 1 - 41 = 435 and the Memo
        // fills rows 1 to 434 above it.
        EXPECT_EQ(form->Panel5->geometry(), QRect(in4.left(), in4.bottom() + 1 - du(41), in4.width(), du(41)));
        EXPECT_EQ(form->Memo->geometry(), QRect(in4.topLeft(), QSize(in4.width(), in4.height() - du(41))));
        const QRect in2 = form->Panel2->contentsRect();
        EXPECT_EQ(form->Panel1->geometry(), QRect(in2.left(), in2.bottom() + 1 - du(65), in2.width(), du(65)));

        EXPECT_EQ(form->Button_Open->geometry(), du.Rect(9, 10, 88, 31)) << "a placed control moved";
    }
}

}  // namespace
}  // namespace terminaltest
