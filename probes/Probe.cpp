#include "Probe.h"

#include "ProbeObserver.h"

#include <exception>

namespace probes {

Probe::Probe(ProbeObserver& observer, FirstAttempt firstAttempt) : observer_(observer), firstAttempt_(firstAttempt) {}

Probe::~Probe() = default;

bool Probe::EnsureLink()
{
    if (Link)
        return true;
    configureError_ = {};
    try {
        Link = NewLink();
        Link->OpenDevice(PortName);
        Link->Configure(Baud, 8, 'N', 0, false, false);
    } catch (const std::exception& e) {
        observer_.LinkNotCreated(QString::fromLocal8Bit(e.what()));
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

bool Probe::SettingsUnanswered() const { return configureError_.Is(serial::backend::ErrorKind::TimedOut); }

void Probe::ReportLinkError() { observer_.LinkFailed(Link->LastErrorText(), Link->LastErrorCode()); }

std::unique_ptr<serial::SerialLink> Probe::NewLink() { return std::make_unique<serial::SerialLink>(); }

}  // namespace probes
