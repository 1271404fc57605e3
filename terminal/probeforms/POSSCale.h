#pragma once
// The POS scale probe's form, created at start-up and never shown.
#include "probes/PosProbe.h"
#include "terminal/probeforms/ProbeForm.h"

namespace probes {

class TFrmPosScale : public ProbeFormOf<PosProbe> {
    Q_OBJECT
public:
    explicit TFrmPosScale(QObject* parent = nullptr) : ProbeFormOf(parent) {}
};

}  // namespace probes
