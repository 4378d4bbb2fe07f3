/*
 * Turns a captured exception into text by throwing it again and seeing which handler takes it.
 */
#include "vornalis_core/platform_interface/platform_error.h"

#include "business_logic/services/exceptions/vornalis_exception.h"

namespace vornalis {

QString failureText(const std::exception_ptr& failure)
{
    // Rethrowing an empty exception_ptr is undefined, so it is answered before the try.
    if (!failure) {
        return QStringLiteral("null");
    }
    // Handlers are tried in order: VornalisException stands first so that its log text is
    // preferred to a plain what().
    try {
        std::rethrow_exception(failure);
    } catch (const VornalisException& e) {
        return e.toLogString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace vornalis
