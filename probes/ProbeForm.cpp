#include "ProbeForm.h"

#include "ui/Services.h"

#include <exception>

namespace probes {

ProbeForm::ProbeForm(QObject* parent) : QObject(parent) {}

ProbeForm::~ProbeForm() { FormDestroy(); }

void ProbeForm::ShowProbeError(const QString& text) { ui::Current().ShowMessage(text); }

void ProbeForm::FormDestroy() { Link.reset(); }

bool ProbeForm::EnsureLink()
{
    if (Link)
        return true;
    try {
        Link = NewLink();
        Link->OpenDevice(PortName);
        Link->Configure(Baud, 8, 'N', 0, false, false);
    } catch (const std::exception& e) {
        ShowProbeError(QString::fromLocal8Bit(e.what()));
        return false;
    }
    return true;
}

void ProbeForm::ShowLinkError()
{
    ShowProbeError(Link->LastErrorText() + QStringLiteral("==>") + QString::number(Link->LastErrorCode()));
}

std::unique_ptr<serial::SerialLink> ProbeForm::NewLink() { return std::make_unique<serial::SerialLink>(); }

}  // namespace probes
