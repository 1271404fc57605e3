// zorvalt-probe: the scale probes of the window on the command line.
#include "probes/PosProbe.h"
#include "probes/RendoProbe.h"
#include "probes/SearchedPorts.h"
#include "tools/probe/CommandLine.h"
#include "tools/probe/ListCommand.h"
#include "tools/probe/Output.h"
#include "tools/probe/ReadCommand.h"
#include "tools/probe/SearchCommand.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

using namespace probecli;

// P must be constructible from a ProbeObserver& and offer kSearchRates; that is all this body
// needs to serve different probe types.
template <typename P>
ExitCode Search(const Invocation& run, Output& out)
{
    // Only a recipe: nothing is constructed until SearchScale calls it.
    const ProbeMaker make = [](probes::ProbeObserver& observer) { return std::make_unique<P>(observer); };
    // The span views run.ports without copying. That holds for the whole search, because run
    // refers to the invocation that main keeps until Run returns.
    const std::span<const QString> ports = run.ports.isEmpty() ? probes::SearchedComPorts() : std::span<const QString>(run.ports);
    const std::span<const int> rates = run.rates.empty() ? std::span<const int>(P::kSearchRates) : std::span<const int>(run.rates);
    return SearchScale(make, ports, rates, out);
}

ExitCode Run(const Invocation& run)
{
    Output out(run.style, stdout, stderr);
    switch (run.command) {
    case Command::List:
        return ListPorts(out);
    case Command::Search:
        return run.kind == SearchKind::Pos ? Search<probes::PosProbe>(run, out) : Search<probes::RendoProbe>(run, out);
    case Command::Read:
        return ReadReadings(run.read, out);
    }
    // Each named command returns above, so only a value outside the enumerators gets here.
    return ExitCode::Usage;
}

}  // namespace

int main(int argc, char** argv)
{
    // Must exist before arguments() is read below and before a command starts its event loop.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zorvalt-probe"));
    const ParsedCommandLine parsed = ParseCommandLine(QCoreApplication::arguments().mid(1));
    if (parsed.help) {
        std::fputs(qPrintable(HelpText()), stdout);
        return StatusOf(ExitCode::Found);
    }
    // Help has been dealt with, so a missing invocation means a usage error: its text goes to
    // standard error and the status is 2.
    if (!parsed.invocation) {
        std::fprintf(stderr, "zorvalt-probe: %s\nTry 'zorvalt-probe --help'.\n", qPrintable(parsed.error));
        return StatusOf(ExitCode::Usage);
    }
    return StatusOf(Run(*parsed.invocation));
}
