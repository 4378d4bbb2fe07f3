#pragma once
// The states of a request to delete a partner account. The failure family carries one, so the
// enumeration sits at its level; the partner-connector records read and write it.
#include <QString>

namespace vornalis {

enum class DeletionStatus { pending, denied, canceled, done };

// The wire form: the value name in capitals ("PENDING"...).
QString deletionStatusName(DeletionStatus status);

} // namespace vornalis
