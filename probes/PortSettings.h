#pragma once
// Puts a port name, rate and character format on the terminal's port, in
// one update as the settings dialog does: on an open port the name change
// reopens it on the new device at once.
#include "probes/CharacterFormat.h"
#include "serial/ComPort.h"

#include <QString>

namespace probes {

// A rate without a name of its own becomes the custom rate. The parity
// check and the flow control stay as they are. A failed reopen ends the
// update and is rethrown.
void SetLine(serial::TComPort& port, const QString& name, int baud, const CharacterFormat& format);

}  // namespace probes
