#include "ScaleSearch.h"

#include "Probe.h"
#include "ProbeObserver.h"
#include "serial/backend/Cancellation.h"

#include <exception>

namespace probes {

std::optional<ScaleFound> SearchScalePort(Probe& probe, std::span<const QString> ports, std::span<const int> rates)
{
    QByteArray answer;
    // An open link from the last search is asked again before anything else.
    if (probe.FirstAttemptRule() == Probe::FirstAttempt::Always || probe.Link)
        answer = probe.Identify();
    // A search run under a cancel scope ends when it is called off.
    const auto goOn = [] { return !serial::backend::CancelRequested(); };
    for (auto port = ports.begin(); answer.isEmpty() && port != ports.end() && goOn(); ++port) {
        try {
            probe.Link.reset();
            probe.PortName = *port;
            probe.Observer().PortReached(*port);
            // Read again after the observer: a search started from it may have moved on.
            if (!serial::PortPresent(probe.PortName + QLatin1Char(':')))
                continue;
            for (auto baud = rates.begin(); baud != rates.end() && goOn(); ++baud) {
                probe.Link.reset();
                probe.Baud = *baud;
                answer = probe.Identify();
                if (!answer.isEmpty() || probe.SettingsUnanswered())
                    break;
            }
        } catch (const std::exception&) {
            // One port's trouble must not end the walk: go on with the next.
        }
    }
    // What came in before a stop is no answer to the question.
    if (answer.isEmpty() || !goOn())
        return std::nullopt;
    return ScaleFound{probe.PortName, probe.Baud, answer};
}

}  // namespace probes
