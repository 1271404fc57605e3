#pragma once
// TForm1: the main window. It owns the interactive port ComPort, the six
// lamps attached to it and the log Memo; its handlers open and close the
// port, show what arrives, send what is composed and run the bench
// exchanges. Every handler runs through ui::RunHandler, so a port error is
// shown in the error box and the window carries on.
#include "serial/ComPort.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;

namespace probes {
class TFrmPosScale;
class TFrmRendoScale;
}

namespace terminal {

class TBevelPanel;
class TComLed;
class TByteEdit;
class TLogMemo;

// The window's title while its port waits for a device that went away.
QString WaitingTitle(const QString& port);

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    // Controls first, then the port: an open port is closed last, and its
    // close notification finds Button_Open gone.
    ~TForm1() override;

    // --- the window's design ---
    std::unique_ptr<serial::TComPort> ComPort;

    TBevelPanel* Panel2;
    QPointer<QPushButton> Button_Open;  // may be gone when the port closes at shutdown
    QPushButton* Button_Settings;
    QPushButton* Button1;
    QPushButton* Bt_Load;
    QPushButton* Bt_Store;
    TByteEdit* Edit_Data;
    QCheckBox* NewLine_CB;
    QPushButton* Button_Send;
    QPushButton* Button22;
    QPushButton* Button10;
    QPushButton* Button2;
    TBevelPanel* Panel1;
    std::array<TComLed*, 6> ComLeds;  // ComLed1 .. ComLed6

    TBevelPanel* Panel3;
    std::array<QPushButton*, 15> ControlCharButtons;  // top to bottom

    TBevelPanel* Panel4;
    TBevelPanel* Panel5;
    QPushButton* Button7;
    QPushButton* Button4;
    QPushButton* Button3;
    TLogMemo* Memo;

    // The probe forms the two search buttons use. They are created after
    // this window and destroyed before it; whoever creates them sets these.
    probes::TFrmPosScale* FrmPosScale = nullptr;
    probes::TFrmRendoScale* FrmRendoScale = nullptr;

    // --- handlers ---
    void Button_OpenClick();
    void Button_SettingsClick();
    void ComPortOpen();
    void ComPortClose();
    void Bt_LoadClick();
    void Bt_StoreClick();
    void Button1Click();
    void Button7Click();
    void ComPortRxChar(int count);
    void Button_SendClick();
    void Button5Click(QPushButton* sender);
    void Button2Click();
    void Button4Click();
    void Button3Click();
    void Button10Click();
    void Button22Click();

protected:
    // Enter that no control took clicks the focused button, or in Edit_Data
    // the default button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreatePanel2();
    void CreateLamps();
    void CreatePanel3();
    void CreatePanel4();
    void SetTabOrder();
    void ConnectHandlers();
    // The log's subscription to what the receive handler reads.
    void LogReceived(const serial::ReceivedChunk& chunk);
    void OnClick(QPushButton* button, void (TForm1::*handler)());

    // Bench exchange helpers.
    void OpenIfClosed();
    QByteArray ReadWaiting();
    void EnquiryStep(char command, const QByteArray& prefix);
    void CannedExchange(const QByteArray& sample);
};

}  // namespace terminal
