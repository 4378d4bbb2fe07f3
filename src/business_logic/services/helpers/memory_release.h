#pragma once
// Memory around large transient work (opening a vault reads megabytes into short-lived buffers on
// several threads).
#include <cstddef>

namespace vornalis {

// What such work freed, the allocator keeps for later: this gives it back to the system, off the
// interface thread, without waiting.
void releaseFreedMemoryInBackground();
// The same, on the calling thread: before work that takes a large block of its own.
void releaseFreedMemoryNow();

// Asks the system for every page of a buffer about to be filled, in one call: taking them one
// fault at a time as the bytes arrive costs far more (most of all under virtualisation). Nothing
// happens for a small buffer, or where the system cannot do it.
void provideMemoryBeforeFilling(char* data, std::size_t size);

} // namespace vornalis
