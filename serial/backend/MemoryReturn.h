#pragma once
// Giving memory back to the system. The C library keeps freed heap memory
// for the process, and after a large free it raises the size from which it
// maps buffers of their own, so a burst's buffers, freed on another thread's
// heap, would stay with the process however often the log is cleared.
// A platform whose allocator returns memory by itself does nothing here.

namespace serial::backend {

// Buffers of 256 KiB and more get mappings of their own, returned to the
// system when freed, and freed heap tops are trimmed at the library's
// default: fixed for the whole run. Called once at start.
void ReturnLargeBuffersWhenFreed();
// Hands freed heap pages of every thread's heap back to the system.
void ReturnFreedMemory();

}  // namespace serial::backend
