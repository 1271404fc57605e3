#pragma once
// The text-command scale probe: one command line, the reply up to its CR.
#include "Probe.h"

#include <QByteArray>
#include <array>
#include <cstdint>

namespace probes {

class RendoProbe : public Probe {
public:
    // The rates text-command scales are searched at, in the order tried.
    static constexpr std::array kSearchRates{2400, 4800, 9600, 19200, 38400, 57600};

    explicit RendoProbe(ProbeObserver& observer);

    // Sends `query` and returns the reply line without its CR; a reply
    // shorter than minLength - 1 bytes is topped up with what follows it.
    QByteArray RendoRequest(const QByteArray& query, std::uint8_t minLength);
    // The scale's answer to r00E71,01 CR, or empty.
    QByteArray RendoIdentify();
    QByteArray Identify() override { return RendoIdentify(); }
};

}  // namespace probes
