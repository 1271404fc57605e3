#pragma once
// The one table that says which transport serves a port name, by its scheme:
// rfc2217:// and tcp:// (the network), loop:// (in-process), replay://
// (a file of received bytes), scale:// (a simulated scale's line), and
// anything else is the platform's local devices. A port-map entry that links to a name with a scheme (COM7 ->
// rfc2217://host:4001) is served as that name.
#include "serial/backend/SerialBackend.h"

#include <memory>
#include <string>
#include <string_view>

namespace serial::backend {

struct Transport {
    // "rfc2217://", matched in any case; empty for the local devices, which
    // serve every name without a known scheme.
    std::string_view scheme;
    // What the settings dialog says a name of this transport is.
    std::string_view describedAs;
    // A name that this transport can serve at all; a name with the scheme
    // that is not well formed is no port. Nothing is opened or connected.
    bool (*wellFormed)(const std::string& name);
    // A port there now, as far as can be told without opening it.
    bool (*present)(const std::string& name);
    std::unique_ptr<Device> (*open)(const std::string& name, Error* error);
};

// The transport whose scheme `name` starts with; nothing for a name
// without a known scheme.
const Transport* TransportOfScheme(const std::string& name);

// Where an open of `path` goes: its transport and the name that transport
// is given (the target of a port-map link to a name with a scheme).
struct Route {
    const Transport* transport;
    std::string name;
};
Route RouteOf(const std::string& path);

}  // namespace serial::backend
