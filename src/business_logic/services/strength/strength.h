#pragma once
// How strong a password is judged to be.
#include <QString>

namespace vornalis {

enum class Strength { unknown, weak, medium, strong };

inline QString strengthName(Strength strength)
{
    switch (strength) {
    case Strength::weak:
        return QStringLiteral("weak");
    case Strength::medium:
        return QStringLiteral("medium");
    case Strength::strong:
        return QStringLiteral("strong");
    case Strength::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace vornalis
