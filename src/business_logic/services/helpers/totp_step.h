#pragma once
// The steps of time-based one-time codes: a key's code changes whenever the whole seconds since
// the epoch reach a multiple of its period. Keys, setup links and stored vaults may carry any
// positive 64-bit period, so nothing here multiplies a period or narrows it: every period gives
// a step and a countdown of 1 to the period, however large it is.
#include <cstdint>
#include <optional>

namespace vornalis {

inline constexpr std::int64_t kDefaultTotpPeriodSeconds = 30;

// The period a key's codes follow: its own when positive, else 30 seconds (a period of zero or
// less has no steps).
std::int64_t totpPeriodSeconds(std::optional<std::int64_t> period);

struct TotpStep {
    // The step's number: the whole seconds since the epoch divided by the period, rounded down.
    std::int64_t counter = 0;
    // Whole seconds until the next step begins: 1 to the period.
    std::int64_t secondsLeft = 0;

    bool operator==(const TotpStep&) const = default;
};

// The step at a moment in milliseconds since the epoch (before 1970 too), for a positive period.
TotpStep totpStepAt(std::int64_t periodSeconds, std::int64_t msecsSinceEpoch);

} // namespace vornalis
