#pragma once
// zorvalt-probe search listen: the search for a scale that only talks.
#include "probes/ListeningSearch.h"
#include "tools/probe/ExitCode.h"

namespace probecli {

class Output;

// Listens on `options.ports` through its rates and formats, writing nothing;
// each setting tried is progress, the port, rate, format and first reading
// the result. Found or NothingFound; Ctrl-C ends it as nothing found.
ExitCode ListenForStream(const probes::ListenOptions& options, Output& out);

}  // namespace probecli
