/*
 * Finds a status's wire name by position, so the table must keep the enumeration's order: denied
 * is 1, "DENIED".
 */
#include "business_logic/services/exceptions/deletion_status.h"

#include <array>

namespace vornalis {

QString deletionStatusName(DeletionStatus status)
{
    static constexpr std::array<const char*, 4> kNames = {"PENDING", "DENIED", "CANCELED", "DONE"};
    return QString::fromLatin1(kNames[std::size_t(status)]);
}

} // namespace vornalis
