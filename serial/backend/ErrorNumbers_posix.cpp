// The system's error numbers are the C library's (errno).
#include "serial/backend/SerialBackend.h"

#include <cstring>

namespace serial::backend {

std::string SystemErrorText(Error error) { return std::strerror(error); }

}  // namespace serial::backend
