/*
 * Builds the Setup dialog from a port's present settings and writes the choices back. The
 * constructor only reads the port; ShowSettingsDialog calls ApplyTo once the dialog was accepted.
 * Apart from the port name, each choice is a list index cast to an enum, so the text lists must
 * keep the order of their enums.
 */
#include "terminal/widgets/SettingsDialog.h"

#include "serial/PortNames.h"
#include "serial/SettingTexts.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace terminal {

using namespace serial;
namespace {

// The new list has no parent until addRow places it in the form, whose group box then owns it.
QComboBox* AddList(QFormLayout* form, const QString& label, const QStringList& items, int current)
{
    auto* list = new QComboBox;
    list->addItems(items);
    list->setCurrentIndex(current);
    form->addRow(label, list);
    return list;
}

}  // namespace

TComSetupDialog::TComSetupDialog(const TComPort& port, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Setup"));

    // The present ports, sorted as text; a current name that is not among
    // them (a device gone, or the empty name a load can leave) comes first,
    // so OK keeps it.
    QStringList ports = ListPresentPorts();
    if (!ports.contains(port.Port()))
        ports.prepend(port.Port());

    auto* group = new QGroupBox(QStringLiteral(" Settings "));
    auto* form = new QFormLayout(group);
    // The port's own name is in the list by now, so an entry is always selected.
    port_ = AddList(form, QStringLiteral("Port"), ports, int(ports.indexOf(port.Port())));
    baudRate_ = AddList(form, QStringLiteral("Baud rate"), kBaudRateTexts, port.BaudRate());
    dataBits_ = AddList(form, QStringLiteral("Data bits"), kDataBitsTexts, port.DataBits());
    stopBits_ = AddList(form, QStringLiteral("Stop bits"), kStopBitsTexts, port.StopBits());
    parity_ = AddList(form, QStringLiteral("Parity"), kParityTexts, port.Parity().Bits);
    flowControl_ = AddList(form, QStringLiteral("Flow control"), kFlowControlTexts, port.FlowControl().GetFlowControl());

    ok_ = new QPushButton(QStringLiteral("OK"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

void TComSetupDialog::ApplyTo(TComPort& port) const
{
    port.BeginUpdate();
    try {
        port.SetPort(port_->currentText());
        port.SetBaudRate(TBaudRate(baudRate_->currentIndex()));
        port.SetDataBits(TDataBits(dataBits_->currentIndex()));
        port.SetStopBits(TStopBits(stopBits_->currentIndex()));
        // Changes a copy, so that the parity settings not offered here go back as they were; flow
        // control is treated likewise.
        TComParity parity = port.Parity();
        parity.Bits = TParityBits(parity_->currentIndex());
        port.SetParity(parity);
        TComFlowControl flow = port.FlowControl();
        flow.SetFlowControl(TFlowControl(flowControl_->currentIndex()));
        port.SetFlowControl(flow);
    } catch (...) {
        // Ends the update on an error too, so that each BeginUpdate keeps its EndUpdate.
        port.EndUpdate();
        throw;
    }
    // Outside the try block, so an error raised here does not end the update twice.
    port.EndUpdate();
}

void ShowSettingsDialog(TComPort& port)
{
    // With no active window the parent is null and the dialog stands on its own.
    TComSetupDialog dialog(port, QApplication::activeWindow());
    if (dialog.exec() == QDialog::Accepted)
        dialog.ApplyTo(port);
}

}  // namespace terminal
