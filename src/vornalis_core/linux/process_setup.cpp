#include "vornalis_core/linux/process_setup.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vornalis {

void setUpProcess()
{
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#if defined(__GLIBC__)
    // Two allocator arenas: the interface thread's and one that the workers share. A worker's arena
    // keeps the free space at its end (the copies of the last save or upload it made) even through
    // a trim, which gives back only what lies free inside an arena; with an arena for each worker,
    // each kept its own, and an import's save took its key derivation's block on top of them all.
    // No threshold is set: where a buffer's memory comes from stays the allocator's own choice.
    ::mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace vornalis
