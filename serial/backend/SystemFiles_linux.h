#pragma once
// Where the local backend reads what the system says about its devices.
// Tests point these at a fake tree; the program keeps the defaults.
#include <string>
#include <vector>

namespace serial::backend {

struct SystemFiles {
    std::string sys = "/sys";
    std::string ttyDrivers = "/proc/tty/drivers";
    std::string consoles = "/proc/consoles";
    // Where other programs leave UUCP-style lock files (LCK..ttyUSB0).
    std::vector<std::string> lockDirectories = {"/run/lock", "/var/lock"};
};

void SetSystemFiles(SystemFiles files);

}  // namespace serial::backend
