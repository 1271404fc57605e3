#pragma once
// The POS scale probe: one framed request with handshake, check and repeats.
#include "ProbeForm.h"

#include <QByteArray>

namespace probes {

class TFrmPosScale : public ProbeForm {
    Q_OBJECT
public:
    using ProbeForm::ProbeForm;

    int Tag = 0;  // the repeat counter; 0 whenever a call from outside returns

    // Sends `data` in a request frame and returns the reply as received
    // (empty when none came); a reply that fails its check is answered with
    // 0F and asked for again, five runs at most.
    QByteArray PosRequest(const QByteArray& data);
    // The payload of the identity reply, or empty when no reply of more than
    // 20 bytes came.
    QByteArray PosIdentify();
    // "COMn[rate]" of the port and rate where a POS scale answered, or empty.
    QByteArray SearchScalePort();

private:
    // Collects the reply frame after the handshake.
    QByteArray ReceiveReply();
};

}  // namespace probes
