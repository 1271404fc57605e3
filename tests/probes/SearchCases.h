#pragma once
// Searches of both probes over simulated devices, with what each device must
// receive, what the search must find and the link failures it must report;
// the suite without a window runs them on the probes, the forms' suite on the
// forms and the probes side by side.
#include "ProbeBench.h"
#include "RecordingObserver.h"
#include "probes/PosProbe.h"
#include "probes/RendoProbe.h"
#include "probes/ScaleSearch.h"
#include "tools/devsim/Personalities.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <span>

namespace probetest {

enum class ProbeKind { Pos, Text };

struct DeviceCase {
    QString port;
    std::function<std::unique_ptr<devsim::Personality>()> make;
    QByteArray received;     // everything it must have received
    std::vector<int> rates;  // the rates its line must have been set to
};

struct SearchCase : NamedCase {
    ProbeKind kind;
    std::vector<DeviceCase> devices;
    bool linksFail = false;  // no link can be created
    std::optional<probes::ScaleFound> found;
    std::vector<LinkReport> reports;
    int portsReached = 0;
};

// What a search left behind, to compare one run with another.
struct SearchRecord {
    std::vector<QByteArray> received;  // per device of the case, in order
    std::vector<std::vector<int>> rates;
    bool operator==(const SearchRecord&) const = default;
};

inline void PrintTo(const SearchRecord& record, std::ostream* os)
{
    for (std::size_t i = 0; i < record.received.size(); ++i) {
        *os << "\n  device " << i << ": received " << record.received[i].toHex(' ').toStdString() << ", rates";
        for (const int rate : record.rates[i])
            *os << ' ' << rate;
    }
}

// COM1 to COM16, the ports the window's forms search.
inline const QStringList kComPorts = [] {
    QStringList ports;
    for (int n = 1; n <= 16; ++n)
        ports << QStringLiteral("COM%1").arg(n);
    return ports;
}();

inline std::span<const int> SearchRates(ProbeKind kind)
{
    if (kind == ProbeKind::Pos)
        return probes::PosProbe::kSearchRates;
    return probes::RendoProbe::kSearchRates;
}

inline std::unique_ptr<probes::Probe> MakeProbe(ProbeKind kind, bool linksFail, probes::ProbeObserver& observer)
{
    if (kind == ProbeKind::Pos)
        return linksFail ? std::make_unique<WithoutLinks<probes::PosProbe>>(observer)
                         : std::make_unique<probes::PosProbe>(observer);
    return linksFail ? std::make_unique<WithoutLinks<probes::RendoProbe>>(observer)
                     : std::make_unique<probes::RendoProbe>(observer);
}

inline std::unique_ptr<devsim::Personality> PosScaleAt(int baud)
{
    devsim::PosScaleOptions options;
    options.baud = baud;
    return devsim::MakePosScale(options);
}

inline std::unique_ptr<devsim::Personality> TextScaleAt(int baud)
{
    devsim::TextScaleOptions options;
    options.baud = baud;
    return devsim::MakeTextScale(options);
}

inline const std::vector<int> kPosRates{600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000};
inline const std::vector<int> kTextRates{2400, 4800, 9600, 19200, 38400, 57600};
inline const QByteArray kPosIdentity = "ZORVALT-POS-SCALE-01";

inline const SearchCase kSearchCases[] = {
    // A silent port gets every rate; the scale answers at its own.
    {{"PosBehindASilentPort"}, ProbeKind::Pos,
     {{"COM1", devsim::MakeSilent, kIdentityFrame.repeated(12), kPosRates},
      {"COM2", [] { return PosScaleAt(2400); }, kIdentityFrame.repeated(3) + '\x06', {600, 1200, 2400}},
      {"COM3", [] { return PosScaleAt(600); }, {}, {}}},
     false, probes::ScaleFound{"COM2", 2400, kPosIdentity}, {}, 2},
    // The text probe's first attempt, on a port of no name, sends nothing.
    {{"TextBehindASilentPort"}, ProbeKind::Text,
     {{"COM1", devsim::MakeSilent, kRendoCommand.repeated(6), kTextRates},
      {"COM2", [] { return TextScaleAt(4800); }, kRendoCommand.repeated(2), {2400, 4800}},
      {"COM3", [] { return TextScaleAt(2400); }, {}, {}}},
     false, probes::ScaleFound{"COM2", 4800, "12345"}, {}, 2},
    {{"PosNothingPresent"}, ProbeKind::Pos, {{"COM17", [] { return PosScaleAt(600); }, {}, {}}},
     false, std::nullopt, {}, 16},
    {{"TextNothingPresent"}, ProbeKind::Text, {{"COM17", [] { return TextScaleAt(2400); }, {}, {}}},
     false, std::nullopt, {}, 16},
    // Every attempt reports the failure; none counts as an answer.
    {{"PosLinksNotCreated"}, ProbeKind::Pos, {{"COM1", [] { return PosScaleAt(600); }, {}, {}}},
     true, std::nullopt, std::vector<LinkReport>(12, {kNoLinkMessage, std::nullopt}), 16},
    {{"TextLinksNotCreated"}, ProbeKind::Text, {{"COM1", [] { return TextScaleAt(2400); }, {}, {}}},
     true, std::nullopt, std::vector<LinkReport>(7, {kNoLinkMessage, std::nullopt}), 16},
};

// The bench for a case: its devices in the port map, and what they got.
class SearchCaseBench : public ProbeBench {
protected:
    void AttachDevices(const SearchCase& row)
    {
        attached_.clear();
        for (const DeviceCase& device : row.devices)
            attached_.push_back(&Attach(device.port, device.make()));
    }

    // Once every device received what the case expects (or after a bounded
    // wait): what each received and the rates it was set to.
    SearchRecord Record(const SearchCase& row) const
    {
        SearchRecord record;
        for (std::size_t i = 0; i < attached_.size(); ++i) {
            record.received.push_back(ReceivedOnce(*attached_[i], row.devices[i].received));
            record.rates.push_back(RatesTried(*attached_[i]));
        }
        return record;
    }

    // The record the case expects.
    static SearchRecord Expected(const SearchCase& row)
    {
        SearchRecord record;
        for (const DeviceCase& device : row.devices) {
            record.received.push_back(device.received);
            record.rates.push_back(device.rates);
        }
        return record;
    }

private:
    std::vector<devsim::Device*> attached_;
};

}  // namespace probetest
