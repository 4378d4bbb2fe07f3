/*
 * Copies text by one of two routes, chosen by the sensitive flag, between a pause and a resume of
 * hang tracking. A failure on either route is held until tracking has resumed, then raised to the
 * caller.
 */
#include "business_logic/platform_and_web_services/clipboard/secure_clipboard.h"

#include "business_logic/services/error_reporter.h"
#include "business_logic/services/service_locator.h"
#include "vornalis_core/platform_interface/platform_error.h"
#include "vornalis_core/platform_interface/sensitive_clipboard.h"
#include "vornalis_core/vornalis_platform.h"

namespace vornalis {

QCoro::Task<void> SecureClipboard::set(QString text, bool sensitive, bool secure)
{
    // The reporter is looked up at each end: it may be replaced while the copy is awaited.
    if (ErrorReporter* reporter = ServiceLocator::instance().errorReporter()) {
        reporter->pauseHangTracking();
    }
    std::exception_ptr failure;
    try {
        if (sensitive) {
            // A secure copy passes 45 seconds and any other sensitive copy passes 0; for text that
            // is not sensitive, the secure flag has no effect.
            co_await VornalisPlatform::copySensitiveDataToClipboard(text, secure ? kSecondsToLive : 0);
        } else {
            SensitiveClipboard* clipboard = SensitiveClipboard::installed();
            if (!clipboard) {
                // Thrown inside the try, so this failure also passes through the resume below.
                throw PlatformError(QStringLiteral("No clipboard is available"));
            }
            clipboard->copyPlainText(text);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (ErrorReporter* reporter = ServiceLocator::instance().errorReporter()) {
        reporter->resumeHangTracking();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace vornalis
