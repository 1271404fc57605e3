#pragma once
// The walk over COM1 to COM16 and a list of baud rates that both scale
// probes share; the probes differ only in what the table below holds.
#include <QByteArray>
#include <functional>
#include <span>

namespace probes {

class ProbeForm;

struct ScaleSearchVariant {
    // The probe's answer at the form's PortName and Baud; empty: no answer.
    std::function<QByteArray()> query;
    // Ask once before the walk even when the form holds no link.
    bool firstAttemptAlways = false;
    std::span<const int> bauds;
};

// "COMn[rate]" for the port and rate that answered, empty when none did.
// Leaves the answering link open in form.Link.
QByteArray SearchScalePort(ProbeForm& form, const ScaleSearchVariant& variant);

// The log line a search button writes.
QByteArray SearchResultLine(const QByteArray& result);

}  // namespace probes
