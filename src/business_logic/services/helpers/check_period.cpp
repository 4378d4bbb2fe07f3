/*
 * Converts minutes to bounded whole seconds: 0.75 gives 45, 0.1 gives 30.
 */
#include "business_logic/services/helpers/check_period.h"

#include <cmath>

namespace vornalis {

std::chrono::seconds checkPeriodFromMinutes(double minutes)
{
    const double seconds = std::trunc(minutes * 60.0);
    // Negated so that NaN, which fails every comparison, enters this branch.
    if (!(seconds >= double(kMinimumCheckPeriod.count()))) {
        return kMinimumCheckPeriod;
    }
    if (seconds >= double(kMaximumCheckPeriod.count())) {
        return kMaximumCheckPeriod;
    }
    return std::chrono::seconds(static_cast<long long>(seconds));
}

} // namespace vornalis
