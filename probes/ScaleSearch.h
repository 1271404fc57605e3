#pragma once
// The walk over a list of ports and a list of baud rates that both scale
// probes share; the probes differ only in their question and first attempt.
#include <QByteArray>
#include <QString>
#include <optional>
#include <span>

namespace probes {

class Probe;

// Where the probe's question was answered, and the answer.
struct ScaleFound {
    QString port;
    int baud = 0;
    QByteArray reply;
};

// Asks the probe as it stands when its first-attempt rule says so, then, on
// each port of `ports` in order that is present, at each of `rates` in order
// until something answers. Each port reached and each link failure go to the
// probe's observer. The answering link stays open in probe.Link; PortName
// and Baud are left where the search stopped. An error thrown by the first
// attempt passes on to the caller. Run under a cancel scope
// (serial/backend/Cancellation.h), a stop ends the search at once, with
// nothing more sent and nothing found.
std::optional<ScaleFound> SearchScalePort(Probe& probe, std::span<const QString> ports, std::span<const int> rates);

}  // namespace probes
