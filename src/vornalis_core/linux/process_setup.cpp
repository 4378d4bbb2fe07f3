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
    // Four allocator arenas: the interface thread's and three that the workers share. A worker's
    // arena keeps the free space at its end (the copies of the last save or upload it made) even
    // through a trim, which gives back only what lies free inside an arena; with an arena for each
    // worker, each kept its own, and an import's save took its key derivation's block on top of them
    // all. Fewer than four made the unlock's reading threads wait on each other's arena (about a
    // sixth slower on a 10,000-element vault) for no further gain in memory. No threshold is set:
    // where a buffer's memory comes from stays the allocator's own choice.
    ::mallopt(M_ARENA_MAX, 4);
#endif
}

} // namespace vornalis
