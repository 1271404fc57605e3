/*
 * Builds the main window from fixed design coordinates and wires its controls to the port. The
 * constructor makes the port first, then the three column panels, the layout, the tab order and
 * the handlers, each step using pointers the earlier ones set. From then on clicks and port
 * callbacks reach the form's methods through ui::RunHandler. The lamps and the callbacks hold
 * plain pointers to the port and the form, which is why the destructor takes things down in a set
 * order.
 */
#include "terminal/ComMainForm.h"

#include "terminal/widgets/ComLed.h"
#include "terminal/BevelPanel.h"
#include "terminal/ByteEdit.h"
#include "terminal/DesignUnits.h"
#include "terminal/LogMemo.h"
#include "terminal/TextAccessibility.h"
#include "ui/Services.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace terminal {
namespace {

// The geometry is expected already scaled, as du.Rect gives it. The parent owns the button.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, QRect geometry)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    return button;
}

// Places and widths are in design units and are scaled only in CreateLamps.
struct LampDesign {
    const char* name;
    QPoint place;
    int width;
    serial::TLedSignal signal;
    terminal::TLedKind kind;
    const char* label;
    QPoint labelPlace;
};

constexpr int kLampHeight = 31;
// Entry i becomes ComLeds[i], and the loop runs to the size of ComLeds, so the table needs as many
// entries as that array.
const LampDesign kLamps[] = {
    {"ComLed1", {10, 10}, 31, serial::lsCTS, terminal::lkPurpleLight, "CTS", {10, 39}},
    {"ComLed2", {47, 8}, 31, serial::lsDSR, terminal::lkPurpleLight, "DSR", {47, 37}},
    {"ComLed3", {87, 8}, 30, serial::lsRLSD, terminal::lkPurpleLight, "RLSD", {87, 37}},
    {"ComLed4", {129, 10}, 31, serial::lsRing, terminal::lkYellowLight, "Ring", {129, 39}},
    {"ComLed5", {166, 10}, 31, serial::lsTx, terminal::lkRedLight, "Tx", {174, 39}},
    {"ComLed6", {195, 10}, 31, serial::lsRx, terminal::lkRedLight, "Rx", {203, 39}},
};

// The tag is the code of the control character the caption names, such as 2 for STX.
struct ControlCharDesign {
    const char* name;
    const char* caption;
    int tag;
};

// Listed top to bottom as shown, and as long as ControlCharButtons, whose size bounds the loop
// that reads it.
const ControlCharDesign kControlChars[] = {
    {"Button5", "SOH", 1},   {"Button6", "STX", 2},   {"Button9", "ETX", 3},   {"Button8", "EOT", 4},
    {"Button11", "ENQ", 5},  {"Button13", "ACK", 6},  {"Button12", "TAB", 9},  {"Button15", "LF", 10},
    {"Button14", "CR", 13},  {"Button17", "DLE", 16}, {"Button16", "DC1", 17}, {"Button19", "DC2", 18},
    {"Button18", "NAK", 21}, {"Button21", "ESC", 27}, {"Button20", "FS", 28},
};

}  // namespace

QString WaitingTitle(const QString& port)
{
    // Both values go in with one arg call, so a "%2" inside the title is not replaced by the
    // port's name.
    return QStringLiteral("%1 - %2: waiting for the device").arg(ui::ApplicationTitle(), port);
}

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), ComPort(std::make_unique<serial::TComPort>())
{
    InstallTextAccessibility();  // the window's text controls are read as text
    const DesignUnits du(*this);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(ui::ApplicationTitle());
    setGeometry(du.Rect(268, 167, 849, 477));

    // MS Sans Serif where it exists, else the nearest in width, so that the
    // captions fit their design sizes.
    QFont designFont;
    designFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                            QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
    designFont.setStyleHint(QFont::SansSerif);
    // Scaled by the same units as the geometry, so captions and boxes keep their proportion.
    designFont.setPixelSize(du(14));
    setFont(designFont);
    // Child widgets inherit the palette, so the panels get the button colour as well.
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setAutoFillBackground(true);

    // The layout, SetTabOrder and ConnectHandlers use the widgets made here, so the panels come
    // first.
    CreatePanel2();
    CreatePanel3();
    CreatePanel4();

    // Panel4 takes what Panel3 and Panel2 leave, Panel2 outermost on the right.
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    // Only Panel4 stretches. At the design width of 849 it gets 849 - 72 - 233 = 544 units.
    columns->addWidget(Panel4, 1);
    columns->addWidget(Panel3);
    columns->addWidget(Panel2);

    SetTabOrder();
    ConnectHandlers();
    Button_Open->setFocus();
}

TForm1::~TForm1()
{
    // Deleting Panel2 takes the lamps, which were given the port's plain pointer, and clears the
    // guarded Button_Open.
    delete Panel2;
    delete Panel3;
    delete Panel4;
    // Left to the members' own destruction, ComPort would go last, as it is declared first, and
    // its close callback would run on a form whose Button_Open is already destroyed.
    ComPort.reset();
}

void TForm1::CreatePanel2()
{
    const DesignUnits du(*this);
    Panel2 = new TBevelPanel(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(du(233));

    // These controls are placed by geometry and stay out of the panel's layout, which holds only
    // Panel1.
    Button_Open = MakeButton(Panel2, "Button_Open", QStringLiteral(u"Otwórz PORT"), du.Rect(9, 10, 88, 31));
    Button_Settings = MakeButton(Panel2, "Button_Settings", QStringLiteral("Ustawienia Portu"), du.Rect(103, 10, 120, 31));
    Button1 = MakeButton(Panel2, "Button1", QStringLiteral("Kasuj"), du.Rect(11, 47, 70, 30));
    Bt_Load = MakeButton(Panel2, "Bt_Load", QStringLiteral(u"Ładuj"), du.Rect(87, 47, 67, 31));
    Bt_Store = MakeButton(Panel2, "Bt_Store", QStringLiteral("Store"), du.Rect(160, 47, 65, 31));

    Edit_Data = new TByteEdit(Panel2);
    Edit_Data->setObjectName(QStringLiteral("Edit_Data"));
    Edit_Data->setAccessibleName(QStringLiteral("Data to send"));
    Edit_Data->setGeometry(du.Rect(6, 84, 219, 24));

    NewLine_CB = new QCheckBox(QStringLiteral("Send new line"), Panel2);
    NewLine_CB->setObjectName(QStringLiteral("NewLine_CB"));
    NewLine_CB->setGeometry(du.Rect(6, 114, 110, 21));
    // Fonts wider than the designed one must not clip the caption.
    NewLine_CB->resize(std::max(NewLine_CB->width(), NewLine_CB->sizeHint().width()), NewLine_CB->height());
    NewLine_CB->setChecked(true);

    Button_Send = MakeButton(Panel2, "Button_Send", QStringLiteral(u"Wyślij do portu"), du.Rect(6, 141, 216, 31));
    Button_Send->setDefault(true);
    Button22 = MakeButton(Panel2, "Button22", QStringLiteral("Test Rendo 1.6"), du.Rect(6, 177, 219, 25));
    Button10 = MakeButton(Panel2, "Button10", QStringLiteral("Test POSSCALE"), du.Rect(6, 208, 219, 28));
    Button2 = MakeButton(Panel2, "Button2", QStringLiteral("Test_Plim"), du.Rect(6, 242, 219, 31));

    Panel1 = new TBevelPanel(Panel2, bvLowered, bvRaised);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(du(65));
    CreateLamps();

    auto* rows = new QVBoxLayout(Panel2);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The stretch pushes Panel1 to the bottom. At the design height of 477 it starts at 477 - 65 =
    // 412, clear of Button2, which ends at 273.
    rows->addStretch(1);
    rows->addWidget(Panel1);
}

void TForm1::CreateLamps()
{
    const DesignUnits du(*this);
    for (std::size_t i = 0; i < ComLeds.size(); ++i) {
        const LampDesign& design = kLamps[i];
        auto* lamp = new terminal::TComLed(Panel1);
        lamp->setObjectName(QLatin1String(design.name));
        lamp->setGeometry(du.Rect(design.place.x(), design.place.y(), design.width, kLampHeight));
        lamp->SetLedSignal(design.signal);
        lamp->SetKind(design.kind);
        // The port must exist by now; the constructor's initialiser list makes it before the
        // panels.
        lamp->SetComPort(ComPort.get());
        ComLeds[i] = lamp;

        auto* label = new QLabel(QLatin1String(design.label), Panel1);
        label->move(du(design.labelPlace.x()), du(design.labelPlace.y()));
        // No layout manages the label, so it has to be sized to its text here.
        label->adjustSize();
    }
}

void TForm1::CreatePanel3()
{
    const DesignUnits du(*this);
    Panel3 = new TBevelPanel(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(du(72));
    for (std::size_t i = 0; i < ControlCharButtons.size(); ++i) {
        const ControlCharDesign& design = kControlChars[i];
        // One button every 30 units: the last, i = 14, starts at 6 + 420 = 426 and ends at 453,
        // within the design height of 477.
        QPushButton* button = MakeButton(Panel3, design.name, QLatin1String(design.caption),
                                         du.Rect(6, 6 + 30 * int(i), 60, 27));
        // The buttons share one handler, so what sets them apart travels with the button itself.
        button->setProperty("Tag", design.tag);
        ControlCharButtons[i] = button;
    }
}

void TForm1::CreatePanel4()
{
    const DesignUnits du(*this);
    Panel4 = new TBevelPanel(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));

    Panel5 = new TBevelPanel(Panel4);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setFixedHeight(du(41));
    Button7 = MakeButton(Panel5, "Button7", QStringLiteral("Koniec"), du.Rect(16, 6, 75, 25));
    Button4 = MakeButton(Panel5, "Button4", QStringLiteral("Test_Sorvik-Kantu"), du.Rect(111, 6, 98, 27));
    Button3 = MakeButton(Panel5, "Button3", QStringLiteral("Test Sorvik-Dorsk"), du.Rect(232, 6, 105, 27));
    // Hidden buttons take neither clicks nor focus, but both keep their handlers and their places
    // in the tab chain.
    Button4->setVisible(false);
    Button3->setVisible(false);

    Memo = new TLogMemo(Panel4);
    Memo->setObjectName(QStringLiteral("Memo"));

    auto* rows = new QVBoxLayout(Panel4);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The log takes the height that Panel5, fixed at 41 units, leaves.
    rows->addWidget(Memo, 1);
    rows->addWidget(Panel5);
}

void TForm1::SetTabOrder()
{
    // Panel2, Panel3, Panel4 in that order, each in the design's order within.
    QList<QWidget*> chain = {Button_Open, Button_Settings, Button_Send, Button2, Button1, Bt_Load,
                             Bt_Store, Edit_Data, NewLine_CB, Button10, Button22};
    for (QPushButton* button : ControlCharButtons)
        chain << button;
    chain << Button7 << Button4 << Button3 << Memo;
    // setTabOrder links one pair at a time. Each call starts from the widget the last one ended
    // with, so the pairs must be made front to back to form one chain.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

// Connects a button to a method of the form, run inside ui::RunHandler. The form is the
// connection's context object, so the connection ends with it.
void TForm1::OnClick(QPushButton* button, void (TForm1::*handler)())
{
    connect(button, &QPushButton::clicked, this, [this, handler] { ui::RunHandler([this, handler] { (this->*handler)(); }); });
}

void TForm1::ConnectHandlers()
{
    OnClick(Button_Open, &TForm1::Button_OpenClick);
    OnClick(Button_Settings, &TForm1::Button_SettingsClick);
    OnClick(Bt_Load, &TForm1::Bt_LoadClick);
    OnClick(Bt_Store, &TForm1::Bt_StoreClick);
    OnClick(Button1, &TForm1::Button1Click);
    OnClick(Button7, &TForm1::Button7Click);
    OnClick(Button_Send, &TForm1::Button_SendClick);
    OnClick(Button2, &TForm1::Button2Click);
    OnClick(Button4, &TForm1::Button4Click);
    OnClick(Button3, &TForm1::Button3Click);
    OnClick(Button10, &TForm1::Button10Click);
    OnClick(Button22, &TForm1::Button22Click);
    // The button is captured by value, since the loop variable is gone by the time of a click.
    for (QPushButton* button : ControlCharButtons)
        connect(button, &QPushButton::clicked, this, [this, button] { ui::RunHandler([this, button] { Button5Click(button); }); });

    // These callbacks capture the form unguarded, so the port must not outlive it. They are set
    // after the panels are built, and a close during destruction still runs OnAfterClose.
    ComPort->OnAfterOpen = [this] { ui::RunHandler([this] { ComPortOpen(); }); };
    ComPort->OnAfterClose = [this] { ui::RunHandler([this] { ComPortClose(); }); };
    ComPort->OnRxChar = [this](int count) { ui::RunHandler([this, count] { ComPortRxChar(count); }); };
    ComPort->SubscribeReceived([this](const serial::ReceivedChunk& chunk) { LogReceived(chunk); });
    // The error arrives here as a message and not as an exception, so it goes straight to the
    // error box.
    connect(ComPort.get(), &serial::TComPort::ErrorRaised, this, [](const QString& message) {
        ui::Current().ShowError(message);
    });
    connect(ComPort.get(), &serial::TComPort::WaitingForDeviceChanged, this, [this](bool waiting) {
        // The port's name is read when the signal comes, so the title shows the port in use at
        // that moment.
        setWindowTitle(waiting ? WaitingTitle(ComPort->Port()) : ui::ApplicationTitle());
    });
}

// Enter typed in Edit_Data gets here because TByteEdit ignores it and Qt passes ignored keys up
// through the parents.
void TForm1::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // As on Windows: a focused button takes Enter itself. The default
        // button answers Enter only in the send box: anywhere else it would
        // send a leftover command to the device.
        QWidget* focused = focusWidget();
        // With no focused widget the cast gives null and the comparison with Edit_Data fails, so
        // nothing is clicked.
        if (auto* button = qobject_cast<QPushButton*>(focused))
            button->click();
        else if (focused == Edit_Data)
            Button_Send->click();
        // Enter ends here even if it clicked nothing, for instance on the check box, and is not
        // passed to the base class.
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace terminal
