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
    configureError_ = {};
    try {
        Link = NewLink();
        Link->OpenDevice(PortName);
        Link->Configure(Baud, 8, 'N', 0, false, false);
    } catch (const std::exception& e) {
        ShowProbeError(QString::fromLocal8Bit(e.what()));
        return false;
    }
    // A line that did not take the settings (or a network server that did
    // not answer them) is at a rate nobody knows: an answer there would name
    // the wrong rate. The attempt ends as on a port that does not answer, and
    // the link is kept as one that never opened.
    configureError_ = Link->LastSystemError();
    if (Link->LastErrorCode() != serial::SerialLink::OK) {
        Link->Close();
        return false;
    }
    return true;
}

bool ProbeForm::SettingsUnanswered() const { return configureError_.Is(serial::backend::ErrorKind::TimedOut); }

void ProbeForm::ShowLinkError()
{
    ShowProbeError(Link->LastErrorText() + QStringLiteral("==>") + QString::number(Link->LastErrorCode()));
}

std::unique_ptr<serial::SerialLink> ProbeForm::NewLink() { return std::make_unique<serial::SerialLink>(); }

}  // namespace probes
