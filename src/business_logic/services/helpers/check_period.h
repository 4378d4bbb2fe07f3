#pragma once
// The period of a check repeated at an interval the server sets, in minutes.
#include <chrono>

namespace vornalis {

// Servers may send nonsense (zero, a negative number, NaN or an absurdly large value): a period
// under this would have the application ask the server in a tight loop.
inline constexpr std::chrono::seconds kMinimumCheckPeriod{30};
inline constexpr std::chrono::seconds kMaximumCheckPeriod{std::chrono::hours(24 * 30)};

// The interval times 60, cut to whole seconds, kept within the two bounds above (NaN gives the
// minimum).
std::chrono::seconds checkPeriodFromMinutes(double minutes);

} // namespace vornalis
