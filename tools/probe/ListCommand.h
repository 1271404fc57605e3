#pragma once
// zorvalt-probe list: the present ports and what each reaches.
#include "serial/DeviceTree.h"
#include "tools/probe/ExitCode.h"

namespace probecli {

class Output;

// The ports the settings dialog offers, each with its description there.
// NothingFound when none is present.
ExitCode ListPorts(Output& out, const serial::DeviceTree& tree = serial::DeviceTree());

}  // namespace probecli
