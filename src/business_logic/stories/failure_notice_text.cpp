#include "business_logic/stories/failure_notice_text.h"

#include "business_logic/services/exceptions/vornalis_exception.h"

#include <stdexcept>

namespace vornalis {

QString failureNoticeText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const VornalisException& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

} // namespace vornalis
