/*
 * Runs the listening search on a worker thread and turns its outcome into one result and an exit
 * status. The observer reports settings through the same Output from within the search, while the
 * calling thread waits. RunInterruptible joins its worker before returning, so outcome can then be
 * read without a lock.
 */
#include "tools/probe/ListenCommand.h"

#include "probes/ListenTexts.h"
#include "tools/probe/Interruptible.h"
#include "tools/probe/Output.h"
#include "tools/probe/ReadingRecord.h"
#include "weights/WeightDecoder.h"

#include <QJsonObject>

namespace probecli {
namespace {

class ProgressObserver final : public probes::ListenObserver {
public:
    explicit ProgressObserver(Output& out) : out_(out) {}
    void Listening(const QString& port, int baud, const probes::CharacterFormat& format) override
    {
        out_.Progress(probes::ListeningText(port, baud, format));
    }

private:
    Output& out_;
};

}  // namespace

ExitCode ListenForStream(const probes::ListenOptions& options, Output& out)
{
    ProgressObserver observer(out);
    probes::ListenOutcome outcome;
    const bool ranToEnd = RunInterruptible([&](std::stop_token stop) {
        outcome = probes::ListenForScale(options, observer, std::move(stop));
    });
    // Tested before ranToEnd, so a scale found just as a signal arrived is still reported.
    if (outcome.found) {
        const probes::StreamFound& found = *outcome.found;
        out.Result(probes::FoundText(found),
                   {{QStringLiteral("found"), true},
                    {QStringLiteral("port"), found.port},
                    {QStringLiteral("rate"), found.baud},
                    {QStringLiteral("format"), found.format.Name()},
                    {QStringLiteral("decoder"), weights::FormatName(found.reading.format)},
                    {QStringLiteral("reading"), ReadingRecord(found.reading)}});
        return ExitCode::Found;
    }
    QJsonObject record{{QStringLiteral("found"), false},
                       {QStringLiteral("portsListened"), outcome.portsListened},
                       {QStringLiteral("portsBusy"), outcome.portsBusy}};
    QString text = QStringLiteral("No scale found.");
    // Interruption goes first, because counts from a search cut short do not describe all the
    // ports. Otherwise 0 listened and 2 busy reads as all in use, 0 and 0 as none there, and 1 and
    // 2 keeps the plain text.
    if (!ranToEnd) {
        record.insert(QStringLiteral("interrupted"), true);
        text = QStringLiteral("Search interrupted, no scale found.");
    } else if (outcome.portsListened == 0 && outcome.portsBusy > 0) {
        text = QStringLiteral("No scale found: every port there is in use.");
    } else if (outcome.portsListened == 0) {
        text = QStringLiteral("No scale found: none of the ports is there.");
    }
    out.Result(text, record);
    return ExitCode::NothingFound;
}

}  // namespace probecli
