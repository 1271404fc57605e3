#pragma once
// The port's settings dialog "Setup": six lists and OK / Cancel. The dialog
// only collects the choices; ApplyTo puts them on the port after it closed,
// so an error of the port is raised outside the dialog's event loop.
#include "serial/ComPort.h"

#include <QDialog>

class QComboBox;
class QPushButton;

namespace terminal {

using serial::TComPort;

class TComSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit TComSetupDialog(const TComPort& port, QWidget* parent = nullptr);

    // Applies the six choices in one update, in the order port, rate, data
    // bits, stop bits, parity, flow control. A failed reopen on a changed
    // port name ends the update, skips the later choices and is rethrown.
    void ApplyTo(TComPort& port) const;

    QComboBox* PortList() const { return port_; }
    QComboBox* BaudRateList() const { return baudRate_; }
    QComboBox* DataBitsList() const { return dataBits_; }
    QComboBox* StopBitsList() const { return stopBits_; }
    QComboBox* ParityList() const { return parity_; }
    QComboBox* FlowControlList() const { return flowControl_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

private:
    QComboBox* port_;
    QComboBox* baudRate_;
    QComboBox* dataBits_;
    QComboBox* stopBits_;
    QComboBox* parity_;
    QComboBox* flowControl_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// Shows the dialog modally; OK applies the choices to `port`.
void ShowSettingsDialog(TComPort& port);

}  // namespace terminal
