#pragma once
// The program's own directory among the user's configuration: the settings
// file lives in it and the port map below it. One place for the store, the
// port names and the simulator, each of which may be pointed elsewhere by an
// environment variable of its own.
#include <QString>

namespace serial::backend {

// The user's configuration directory with "/zorvalt" appended.
QString ConfigDirectory();

}  // namespace serial::backend
