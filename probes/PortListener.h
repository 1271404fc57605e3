#pragma once
// Listens on one port, rate after rate, for a scale that streams its weight,
// and never writes a byte to it. At each rate it reads at 8 data bits without
// parity, feeds what comes to the weight decoders as read and as a seven-bit
// reader would see it, infers the character format from the bytes once a
// decoder recognises frames, and confirms that format by listening at it.
#include "probes/CharacterFormat.h"
#include "weights/Reading.h"

#include <QString>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>

namespace probes {

struct StreamFound {
    QString port;
    int baud = 0;
    CharacterFormat format;
    weights::Reading reading;  // the first reading at the confirmed settings
};

enum class PortListened { Absent, Busy, Listened };

struct PortListenResult {
    PortListened state = PortListened::Absent;
    std::optional<StreamFound> found;
};

// Told before each setting is tried, on the listener's own thread.
using ListenProgress = std::function<void(const QString& port, int baud, const CharacterFormat& format)>;

// Ends at once, the port let go as it was found, when `stop` is requested.
PortListenResult ListenOnPort(const QString& port, std::span<const int> rates,
                              std::span<const CharacterFormat> formats, const ListenProgress& progress,
                              std::stop_token stop);

}  // namespace probes
