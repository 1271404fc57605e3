#pragma once
// The port's settings dialog "Setup": six lists and OK / Cancel. The dialog
// only collects the choices; ApplyTo puts them on the port after it closed,
// so an error of the port is raised outside the dialog's event loop.
#include "serial/ComPort.h"
#include "serial/DeviceTree.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace terminal {

class PortEntryDelegate;

using serial::DeviceTree;
using serial::TComPort;

class TComSetupDialog : public QDialog {
    Q_OBJECT
public:
    // `tree` is where the ports are listed and described: the system's own
    // unless a test gives a fake one.
    explicit TComSetupDialog(const TComPort& port, QWidget* parent = nullptr, const DeviceTree& tree = DeviceTree());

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
    // What the selected port reaches now, under the port list.
    QLabel* PortDescriptionLine() const { return portDescription_; }

private:
    // Lists the present ports again (after a plug or an unplug), keeping the
    // port's own name and the entry chosen in the list.
    void ListPorts();
    void DescribeChosenPort();

    DeviceTree tree_;
    QString portName_;
    QComboBox* port_;
    PortEntryDelegate* entries_;
    QLabel* portDescription_;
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
