#include "business_logic/services/helpers/memory_release.h"

#include <QThreadPool>

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vornalis {

void releaseFreedMemoryNow()
{
#if defined(__GLIBC__)
    // Trimming walks every allocator arena (the workers' included) and returns their free pages.
    malloc_trim(0);
#endif
}

void releaseFreedMemoryInBackground()
{
    QThreadPool::globalInstance()->start([] { releaseFreedMemoryNow(); });
}

void provideMemoryBeforeFilling(char* data, std::size_t size)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr std::size_t kFrom = 256 * 1024;
    static const auto kPage = std::uintptr_t(sysconf(_SC_PAGESIZE));
    if (size < kFrom) {
        return;
    }
    // Whole pages inside the buffer only: the pages it shares with its neighbours are theirs to touch.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kPage - 1);
    if (end > begin) {
        // Failing (a kernel without it) only leaves the pages to be taken as they are touched.
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    }
#else
    (void)data;
    (void)size;
#endif
}

} // namespace vornalis
