/*
 * Turns what a probe reports into calls on the current ui services: link failures become messages,
 * and a port reached lets the window handle its pending ones.
 */
#include "ProbeForm.h"

#include "ui/Services.h"

namespace probes {

ProbeForm::ProbeForm(QObject* parent) : QObject(parent) {}

void ProbeForm::ShowProbeError(const QString& text) { ui::Current().ShowMessage(text); }

void ProbeForm::LinkNotCreated(const QString& message) { ShowProbeError(message); }

void ProbeForm::LinkFailed(const QString& text, int code)
{
    ShowProbeError(text + QStringLiteral("==>") + QString::number(code));
}

void ProbeForm::PortReached(const QString&) { ui::Current().ProcessMessages(); }

}  // namespace probes
