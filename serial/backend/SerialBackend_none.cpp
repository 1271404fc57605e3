// A platform without local serial devices yet: every local name is absent.
// Network ports still open through the transport chosen by the name.
#include "serial/backend/SerialBackend.h"

namespace serial::backend {

std::unique_ptr<Device> OpenLocalDevice(const std::string&, Error* error)
{
    *error = ErrorOf(ErrorKind::Absent);
    return nullptr;
}

bool IsLocalSerialDevice(const std::string&) { return false; }

bool IsSystemConsole(const std::string&) { return false; }

}  // namespace serial::backend
