#include "ProbeForm.h"

#include "ui/Services.h"

#include <QStringList>

namespace probes {
namespace {

constexpr int kLastPortNumber = 16;

}  // namespace

ProbeForm::ProbeForm(QObject* parent) : QObject(parent) {}

void ProbeForm::ShowProbeError(const QString& text) { ui::Current().ShowMessage(text); }

std::span<const QString> ProbeForm::SearchedPorts()
{
    static const QStringList ports = [] {
        QStringList names;
        for (int n = 1; n <= kLastPortNumber; ++n)
            names << QStringLiteral("COM%1").arg(n);
        return names;
    }();
    return ports;
}

void ProbeForm::LinkNotCreated(const QString& message) { ShowProbeError(message); }

void ProbeForm::LinkFailed(const QString& text, int code)
{
    ShowProbeError(text + QStringLiteral("==>") + QString::number(code));
}

void ProbeForm::PortReached(const QString&) { ui::Current().ProcessMessages(); }

}  // namespace probes
