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

namespace {

#if defined(__GLIBC__)
// A vault's serialised text, its sealed copy and an import's file are megabytes each, and live for
// one save or one import. glibc raises its threshold for giving a buffer a mapping of its own to the
// size of the last such buffer freed, so after the first save these copies land in the heap among
// small long-lived objects, and the heap cannot give their pages back: the next save then took its
// 64 MiB key derivation block on top of the previous save's copies. A fixed threshold keeps every
// large buffer in a mapping of its own, returned to the system as soon as it is freed.
constexpr int kOwnMappingFromBytes = 1 << 20;
const bool g_largeBuffersInOwnMappings = mallopt(M_MMAP_THRESHOLD, kOwnMappingFromBytes) == 1;
#endif

} // namespace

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
