#pragma once
// The text-command scale probe: one command line, the reply up to its CR.
#include "ProbeForm.h"

#include <QByteArray>
#include <cstdint>

namespace probes {

class TFrmRendoScale : public ProbeForm {
    Q_OBJECT
public:
    using ProbeForm::ProbeForm;

    // Sends `query` and returns the reply line without its CR; a reply
    // shorter than minLength - 1 bytes is topped up with what follows it.
    QByteArray RendoRequest(const QByteArray& query, std::uint8_t minLength);
    // The scale's answer to r00E71,01 CR, or empty.
    QByteArray RendoIdentify();
    // "COMn[rate]" of the port and rate where a device answered, or empty.
    QByteArray SearchScalePort();
};

}  // namespace probes
