#pragma once
// The search for a scale that only talks: every port of a list that is there
// and free is listened to at the same time, each through a list of rates and
// character formats, until one of them streams weights. Nothing is written
// to any port.
#include "probes/PortListener.h"

#include <QString>
#include <optional>
#include <stop_token>
#include <vector>

namespace probes {

struct ListenOptions {
    std::vector<QString> ports;
    std::vector<int> rates;
    std::vector<CharacterFormat> formats;
    // COM1..COM16; 9600, 4800, 2400, 19200, 1200, 38400, 57600, 115200, 600,
    // 300; 8N1, 7E1, 7O1, 8E1, 8O1, 7N2.
    static ListenOptions Defaults();
};

struct ListenOutcome {
    std::optional<StreamFound> found;
    int portsListened = 0;  // there and free: listened to
    int portsBusy = 0;      // held by another open or program: skipped
};

class ListenObserver {
public:
    virtual ~ListenObserver() = default;
    // A port begins listening at a setting; called on the search's thread.
    virtual void Listening(const QString& port, int baud, const CharacterFormat& format) = 0;
};

// Returns once a port streams weights (the others are let go at once), every
// port has been listened to through every setting, or `stop` is requested.
ListenOutcome ListenForScale(const ListenOptions& options, ListenObserver& observer, std::stop_token stop);

}  // namespace probes
