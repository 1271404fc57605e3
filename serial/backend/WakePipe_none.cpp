// No descriptors to wait on where the platform has no devices yet.
#include "serial/backend/WakePipe.h"

#include <cerrno>

namespace serial::backend {

WakePipe::WakePipe() : failure_(ENOSYS) {}
WakePipe::~WakePipe() = default;
WakePipe::Ready WakePipe::Wait(int, int) { return Ready::TimedOut; }
void WakePipe::Wake() {}

}  // namespace serial::backend
