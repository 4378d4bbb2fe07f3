#pragma once
// How long ago a date lies, in the current language ("5 minutes ago", "il y a 5 minutes"). A date
// in the future reads as now.
#include <QString>

#include <cstdint>

namespace vornalis {

QString relativeTimeText(std::int64_t thenMs, std::int64_t nowMs);

} // namespace vornalis
