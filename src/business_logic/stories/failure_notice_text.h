#pragma once
// The text a story shows the user for a failure: the exception's own text form (never a secret: the
// family's texts carry none), or "Unknown error" for anything outside the family.
#include <QString>

#include <exception>

namespace vornalis {

QString failureNoticeText(const std::exception_ptr& failure);

} // namespace vornalis
