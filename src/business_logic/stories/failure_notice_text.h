#pragma once
// The text a story shows the user for a failure: the exception's own text form (never a secret: the
// family's texts carry none), or "Unknown error" for anything outside the family.
#include <QString>

#include <exception>
#include <memory>

namespace vornalis {

QString failureNoticeText(const std::exception_ptr& failure);

// How the window words a failure for the user: the failure's own sentence in the user's language.
class FailureWording {
public:
    virtual ~FailureWording() = default;
    virtual QString sentence(const std::exception_ptr& failure) const = 0;
};

// The installed wording's sentence for `failure`; failureNoticeText while the window has installed
// none (a story run without a window still says what failed).
QString userFailureText(const std::exception_ptr& failure);
void installFailureWording(std::shared_ptr<FailureWording> wording);

} // namespace vornalis
