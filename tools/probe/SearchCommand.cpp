#include "tools/probe/SearchCommand.h"

#include "log/RenderControlChars.h"
#include "probes/ProbeObserver.h"
#include "probes/ScaleSearch.h"
#include "serial/backend/Cancellation.h"
#include "tools/probe/Interruptible.h"
#include "tools/probe/Output.h"

#include <QJsonObject>
#include <QThread>
#include <algorithm>
#include <optional>

namespace probecli {
namespace {

// The probes set every line they open to 8 data bits, no parity, one stop bit.
const QString kProbeFormat = QStringLiteral("8N1");

// A UART's transmit FIFO (16 characters of up to 11 bits) still holds what
// the driver reports sent, and a pseudo-terminal's far end may not have
// read it yet: closing the line discards both.
constexpr int kFifoBits = 16 * 11;
constexpr int kOutputQueueLimitMs = 250;

// Lets what the search sent last (the acknowledgement of the answer) reach
// the scale before the line is given back.
void LetLastBytesLeave(serial::SerialLink& link, int baud)
{
    link.WaitWritable(kOutputQueueLimitMs);
    QThread::msleep(static_cast<unsigned long>(1000 * kFifoBits / std::max(baud, 1) + 1));
}

// Tells the user what the window's probe forms show: each port reached, and
// each link failure in the text of its box.
class ReportingObserver final : public probes::ProbeObserver {
public:
    explicit ReportingObserver(Output& out) : out_(out) {}

    void LinkNotCreated(const QString& message) override { Failed(message); }
    void LinkFailed(const QString& text, int code) override
    {
        Failed(text + QStringLiteral("==>") + QString::number(code));
    }
    void PortReached(const QString& port) override { out_.Progress(QStringLiteral("Searching ") + port); }

    bool AnyFailed() const { return anyFailed_; }

private:
    void Failed(const QString& text)
    {
        // A transfer refused because the search was called off is no failure of the port.
        if (serial::backend::CancelRequested())
            return;
        anyFailed_ = true;
        out_.Error(text);
    }

    Output& out_;
    bool anyFailed_ = false;
};

}  // namespace

ExitCode SearchScale(const ProbeMaker& make, std::span<const QString> ports, std::span<const int> rates, Output& out)
{
    ReportingObserver observer(out);
    std::optional<probes::ScaleFound> found;
    const bool ranToEnd = RunInterruptible([&] {
        // Made and freed on the search's thread: freeing closes its link.
        const std::unique_ptr<probes::Probe> probe = make(observer);
        found = probes::SearchScalePort(*probe, ports, rates);
        if (found && probe->Link)
            LetLastBytesLeave(*probe->Link, found->baud);
    });
    if (found) {
        const QString reply = QString::fromLatin1(logdoc::RenderControlChars(found->reply));
        out.Result(QStringLiteral("Found a scale on %1 at %2 baud, %3: %4").arg(found->port).arg(found->baud).arg(kProbeFormat, reply),
                   {{QStringLiteral("found"), true},
                    {QStringLiteral("port"), found->port},
                    {QStringLiteral("rate"), found->baud},
                    {QStringLiteral("format"), kProbeFormat},
                    {QStringLiteral("reply"), reply}});
        return ExitCode::Found;
    }
    QJsonObject record{{QStringLiteral("found"), false}};
    if (!ranToEnd)
        record.insert(QStringLiteral("interrupted"), true);
    out.Result(ranToEnd ? QStringLiteral("No scale found.") : QStringLiteral("Search interrupted, no scale found."), record);
    return observer.AnyFailed() ? ExitCode::PortError : ExitCode::NothingFound;
}

}  // namespace probecli
