#include "serial/backend/MemoryReturn.h"

namespace serial::backend {

// Nothing to ask for: the allocator keeps or returns memory as it likes.
void ReturnLargeBuffersWhenFreed() {}

void ReturnFreedMemory() {}

}  // namespace serial::backend
