#pragma once
// A probe observer that records what it is told, for suites without a window.
#include "probes/ProbeObserver.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <ostream>
#include <vector>

namespace probetest {

// One link failure as the probe reported it: a link that could not be made
// has a message and no code.
struct LinkReport {
    QString text;
    std::optional<int> code;
    bool operator==(const LinkReport&) const = default;
};

inline void PrintTo(const LinkReport& report, std::ostream* os)
{
    *os << report.text.toStdString();
    if (report.code)
        *os << " (" << *report.code << ')';
}

class RecordingObserver final : public probes::ProbeObserver {
public:
    void LinkNotCreated(const QString& message) override { reports.push_back({message, std::nullopt}); }
    void LinkFailed(const QString& text, int code) override { reports.push_back({text, code}); }
    void PortReached(const QString& port) override { ports << port; }

    std::vector<LinkReport> reports;
    QStringList ports;
};

}  // namespace probetest
