#pragma once
// What the listening search says to people, the same in the window and on
// the command line: the setting a port listens at, and the scale found.
#include "probes/PortListener.h"

#include <QString>

namespace probes {

// "Listening on COM3 at 9600 baud, 7E1"
QString ListeningText(const QString& port, int baud, const CharacterFormat& format);

// "Found a scale on COM4 at 9600 baud, 7E1, sending comma status line:
// 15:50:01.123  12.34 kg  stable gross"
QString FoundText(const StreamFound& found);

}  // namespace probes
