// The process's own settings: what the entry point and every benchmark program set first.
#include "business_logic/services/helpers/memory_release.h"
#include "vornalis_core/linux/process_setup.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vornalis::test {
namespace {

#if defined(__GLIBC__)
// A buffer of a few megabytes freed and asked for again comes from the heap, as the allocator
// decides by itself: a threshold fixed for the whole process gave each such buffer fresh pages from
// the system every time, and a browser's whole tree or a PDF export several times the work.
TEST(ProcessSetup, LargeBuffersAreReusedFromTheHeapRatherThanMappedAfresh)
{
    setUpProcess();
    releaseFreedMemoryNow(); // what gives memory back is part of the process as well
    constexpr std::size_t kSize = 3 << 20;
    void* first = std::malloc(kSize);
    ASSERT_NE(first, nullptr);
    std::free(first);
    const std::size_t mappedBefore = mallinfo2().hblks;
    void* second = std::malloc(kSize);
    ASSERT_NE(second, nullptr);
    const std::size_t mappedWhileHeld = mallinfo2().hblks;
    std::free(second);
    EXPECT_EQ(mappedWhileHeld, mappedBefore);
}
#endif

} // namespace
} // namespace vornalis::test
