#include "terminal/widgets/ComSetupDialog.h"

#include "serial/PortDescriptions.h"
#include "serial/PortNames.h"
#include "serial/PortWatcher.h"
#include "serial/SettingTexts.h"
#include "terminal/widgets/PortEntryDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace terminal {

using namespace serial;
namespace {

QComboBox* AddList(QFormLayout* form, const QString& label, const QStringList& items, int current)
{
    auto* list = new QComboBox;
    list->addItems(items);
    list->setCurrentIndex(current);
    form->addRow(label, list);
    return list;
}

}  // namespace

TComSetupDialog::TComSetupDialog(const TComPort& port, QWidget* parent, const DeviceTree& tree)
    : QDialog(parent), tree_(tree), portName_(port.Port())
{
    setWindowTitle(QStringLiteral("Setup"));

    auto* group = new QGroupBox(QStringLiteral(" Settings "));
    auto* form = new QFormLayout(group);
    port_ = AddList(form, QStringLiteral("Port"), {}, -1);
    entries_ = new PortEntryDelegate(port_);
    port_->setItemDelegate(entries_);
    // A network port (rfc2217://HOST:PORT, tcp://HOST:PORT) or any device
    // path may be typed in; typing adds nothing to the list.
    port_->setEditable(true);
    port_->setInsertPolicy(QComboBox::NoInsert);
    // Selectable, so that the stable name can be copied into the port map.
    portDescription_ = new QLabel;
    portDescription_->setTextFormat(Qt::PlainText);  // a device's strings are its own, never markup
    portDescription_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    portDescription_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->addRow(nullptr, portDescription_);
    ListPorts();
    connect(port_, &QComboBox::currentIndexChanged, this, &TComSetupDialog::DescribeChosenPort);
    connect(new PortWatcher(tree_, this), &PortWatcher::changed, this, &TComSetupDialog::ListPorts);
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

// The present ports, sorted as text; a current name that is not among them
// (a device gone, or the empty name a load can leave) comes first, so OK
// keeps it, and so does an entry chosen before its device went away.
void TComSetupDialog::ListPorts()
{
    const QString chosen = port_->count() ? port_->currentText() : portName_;
    QStringList ports = ListPresentPorts(tree_);
    for (const QString& kept : {chosen, portName_}) {
        if (!ports.contains(kept))
            ports.prepend(kept);
    }
    const QSignalBlocker quiet(port_);
    port_->clear();
    const QFontMetrics listFont = port_->view()->fontMetrics();
    QSize largest;  // of the descriptions under the list
    int widestName = 0;
    int widestBeside = 0;
    for (const QString& name : ports) {
        const QString description = PortListDescription(name, tree_);
        port_->addItem(name);
        port_->setItemData(port_->count() - 1, description, Qt::ToolTipRole);
        largest = largest.expandedTo(portDescription_->fontMetrics().size(0, description));
        widestName = std::max(widestName, listFont.horizontalAdvance(name));
        widestBeside = std::max(widestBeside, listFont.horizontalAdvance(PortEntryDelegate::Beside(description)));
    }
    const int gap = 4 * listFont.averageCharWidth();
    entries_->SetNameWidth(widestName + gap);
    // Room for every entry's description under the list and beside it in
    // the open list, so that choosing another entry does not make the
    // dialog jump.
    port_->view()->setMinimumWidth(widestName + widestBeside + 2 * gap);
    portDescription_->setMinimumSize(largest);
    port_->setCurrentIndex(int(ports.indexOf(chosen)));
    DescribeChosenPort();
}

void TComSetupDialog::DescribeChosenPort()
{
    portDescription_->setText(port_->itemData(port_->currentIndex(), Qt::ToolTipRole).toString());
}

void TComSetupDialog::ApplyTo(TComPort& port) const
{
    port.BeginUpdate();
    try {
        port.SetPort(port_->currentText());
        port.SetBaudRate(TBaudRate(baudRate_->currentIndex()));
        port.SetDataBits(TDataBits(dataBits_->currentIndex()));
        port.SetStopBits(TStopBits(stopBits_->currentIndex()));
        TComParity parity = port.Parity();
        parity.Bits = TParityBits(parity_->currentIndex());
        port.SetParity(parity);
        TComFlowControl flow = port.FlowControl();
        flow.SetFlowControl(TFlowControl(flowControl_->currentIndex()));
        port.SetFlowControl(flow);
    } catch (...) {
        port.EndUpdate();
        throw;
    }
    port.EndUpdate();
}

void ShowSettingsDialog(TComPort& port)
{
    TComSetupDialog dialog(port, QApplication::activeWindow());
    if (dialog.exec() == QDialog::Accepted)
        dialog.ApplyTo(port);
}

}  // namespace terminal
