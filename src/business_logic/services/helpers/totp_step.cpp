#include "business_logic/services/helpers/totp_step.h"

namespace vornalis {

namespace {

// Division rounded down, for a positive divisor.
std::int64_t floorDivision(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    return value % divisor < 0 ? quotient - 1 : quotient;
}

} // namespace

std::int64_t totpPeriodSeconds(std::optional<std::int64_t> period)
{
    return period && *period > 0 ? *period : kDefaultTotpPeriodSeconds;
}

TotpStep totpStepAt(std::int64_t periodSeconds, std::int64_t msecsSinceEpoch)
{
    const std::int64_t period = totpPeriodSeconds(periodSeconds);
    const std::int64_t seconds = floorDivision(msecsSinceEpoch, 1000);
    // The remainder is taken, never a product of the period: 0 to period - 1 seconds into the step.
    std::int64_t into = seconds % period;
    if (into < 0) {
        into += period;
    }
    return TotpStep{floorDivision(seconds, period), period - into};
}

} // namespace vornalis
