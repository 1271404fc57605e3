/*
 * Tunes glibc's allocator; setting the threshold by hand also stops glibc raising it itself.
 */
#include "serial/backend/MemoryReturn.h"

#include <malloc.h>

namespace serial::backend {

void ReturnLargeBuffersWhenFreed() { mallopt(M_MMAP_THRESHOLD, 256 * 1024); }

void ReturnFreedMemory() { malloc_trim(0); }

}  // namespace serial::backend
