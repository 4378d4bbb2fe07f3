#include "vornalis_core/linux/process_setup.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace vornalis {

void setUpProcess()
{
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace vornalis
