/*
 * Turns a captured exception into text for the user: the wording installed in the service locator
 * comes first, and the exception's own text serves when none is installed.
 */
#include "business_logic/stories/failure_notice_text.h"

#include "business_logic/services/exceptions/vornalis_exception.h"
#include "business_logic/services/service_locator.h"

#include <stdexcept>

namespace vornalis {

QString failureNoticeText(const std::exception_ptr& failure)
{
    try {
        // Precondition: the pointer holds an exception, since rethrowing a null one is undefined
        // behaviour.
        std::rethrow_exception(failure);
    } catch (const VornalisException& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

QString userFailureText(const std::exception_ptr& failure)
{
    if (const FailureWording* wording = ServiceLocator::instance().find<FailureWording>()) {
        return wording->sentence(failure);
    }
    return failureNoticeText(failure);
}

void installFailureWording(std::shared_ptr<FailureWording> wording)
{
    ServiceLocator::instance().install<FailureWording>(std::move(wording));
}

} // namespace vornalis
