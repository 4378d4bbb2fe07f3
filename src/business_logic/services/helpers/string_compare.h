#pragma once
#include <QString>
#include <optional>

namespace vornalis {

// True when `a` equals `b`, or when `b` is absent and `a` is empty. Not symmetric: `a` is never
// absent.
inline bool areEqualOrBothEmptyOrNull(const QString& a, const std::optional<QString>& b)
{
    if (!b) {
        return a.isEmpty();
    }
    return a == *b;
}

} // namespace vornalis
