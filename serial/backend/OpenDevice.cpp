// Chooses the transport by the device's name.
#include "serial/backend/SerialBackend.h"

namespace serial::backend {

std::unique_ptr<Device> OpenDevice(const std::string& path, Error* error) { return OpenLocalDevice(path, error); }

}  // namespace serial::backend
