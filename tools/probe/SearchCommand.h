#pragma once
// zorvalt-probe search pos|text: the window's search buttons without it.
#include "probes/Probe.h"
#include "tools/probe/ExitCode.h"

#include <QString>
#include <functional>
#include <memory>
#include <span>

namespace probecli {

class Output;

using ProbeMaker = std::function<std::unique_ptr<probes::Probe>(probes::ProbeObserver&)>;

// Searches `ports` at `rates` as the window's button does, with a probe made
// by `make` on the search's own thread; link failures go to standard error
// with the texts of the window's boxes. Found, NothingFound, or PortError
// when nothing was found and a link failed; Ctrl-C ends it as nothing found.
ExitCode SearchScale(const ProbeMaker& make, std::span<const QString> ports, std::span<const int> rates, Output& out);

}  // namespace probecli
