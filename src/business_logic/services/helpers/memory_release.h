#pragma once
// Large transient work (opening a vault reads megabytes into short-lived buffers on several
// threads) leaves freed memory that the allocator keeps for later: this gives it back to the
// system, off the interface thread, without waiting.
namespace vornalis {

void releaseFreedMemoryInBackground();

} // namespace vornalis
