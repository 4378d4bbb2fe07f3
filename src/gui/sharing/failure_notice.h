#pragma once
// How the members screens say that a change of who has access failed: in their own words, then
// why when the failure says it (the server refused this device, the disk is full...).
#include <QString>

#include <exception>

namespace vornalis {

void showMembershipFailure(const QString& ownWords, const std::exception_ptr& failure);

} // namespace vornalis
