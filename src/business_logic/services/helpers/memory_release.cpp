#include "business_logic/services/helpers/memory_release.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vornalis {

void releaseFreedMemoryInBackground()
{
#if defined(__GLIBC__)
    // Trimming walks every allocator arena (the workers' included) and returns their free pages.
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}

} // namespace vornalis
