#pragma once
// The text-command scale probe's form, created at start-up and never shown.
#include "probes/RendoProbe.h"
#include "terminal/probeforms/ProbeForm.h"

namespace probes {

class TFrmRendoScale : public ProbeFormOf<RendoProbe> {
    Q_OBJECT
public:
    explicit TFrmRendoScale(QObject* parent = nullptr) : ProbeFormOf(parent) {}
};

}  // namespace probes
