#pragma once
// The POS scale probe: one framed request with handshake, check and repeats.
#include "Probe.h"

#include <QByteArray>
#include <array>

namespace probes {

class PosProbe : public Probe {
public:
    // The rates POS scales are searched at, in the order tried.
    static constexpr std::array kSearchRates{600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000};

    explicit PosProbe(ProbeObserver& observer);

    int Tag = 0;  // the repeat counter; 0 whenever a call from outside returns

    // Sends `data` in a request frame and returns the reply as received
    // (empty when none came); a reply that fails its check is answered with
    // 0F and asked for again, five runs at most.
    QByteArray PosRequest(const QByteArray& data);
    // The payload of the identity reply, or empty when no reply of more than
    // 20 bytes came.
    QByteArray PosIdentify();
    QByteArray Identify() override { return PosIdentify(); }

private:
    // Collects the reply frame after the handshake.
    QByteArray ReceiveReply();
};

}  // namespace probes
