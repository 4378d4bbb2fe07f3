#pragma once
// Memory around large transient work (opening a vault reads megabytes into short-lived buffers on
// several threads; a save holds the serialised and sealed copies of the whole vault).
//
// The allocator keeps what such work freed for later, in its heaps, and gives it back to the system
// only when asked: it is asked where the work ends (after an unlock, a save, a lock). No allocator
// threshold is set for the whole process: one that gave every large buffer pages of its own made
// each such buffer, a browser's answer or a page of an export as well, take fresh pages from the
// system every time, several times slower.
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
