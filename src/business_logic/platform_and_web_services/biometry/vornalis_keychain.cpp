/*
 * Forwards each biometric item operation to the platform together with the flavour name, and hands
 * the platform's result or exception back to the caller. Only the read does more: it brackets the
 * platform call with a pause and a resume of hang tracking.
 */
#include "business_logic/platform_and_web_services/biometry/vornalis_keychain.h"

#include "business_logic/services/error_reporter.h"
#include "business_logic/services/service_locator.h"
#include "vornalis_core/vornalis_platform.h"

namespace vornalis {

QCoro::Task<BiometryUpsertResult> VornalisKeychain::upsertBiometricSecureItem(QString itemKey, QString value)
{
    co_return co_await VornalisPlatform::upsertBiometricSecureItem(std::move(itemKey), std::move(value),
                                                                   VornalisPlatform::flavorName());
}

QCoro::Task<BiometryGetResult> VornalisKeychain::getBiometricSecureItem(QString itemKey, QString biometricPrompt,
                                                                        QString biometricPromptCancel)
{
    // With no reporter installed the read goes ahead without pausing anything.
    if (auto* reporter = ServiceLocator::instance().errorReporter()) {
        reporter->pauseHangTracking();
    }
    // Holds a failure until tracking has resumed, since rethrowing inside the handler would skip
    // the resume below.
    std::exception_ptr failure;
    BiometryGetResult result;
    try {
        result = co_await VornalisPlatform::getBiometricSecureItem(std::move(itemKey), std::move(biometricPrompt),
                                                                   std::move(biometricPromptCancel),
                                                                   VornalisPlatform::flavorName());
    } catch (...) {
        failure = std::current_exception();
    }
    // Looked up afresh rather than kept across the await, so no pointer from before the prompt is
    // used here.
    if (auto* reporter = ServiceLocator::instance().errorReporter()) {
        reporter->resumeHangTracking();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return result;
}

QCoro::Task<KeychainDeleteResult> VornalisKeychain::deleteKeychainItem(QString itemKey)
{
    co_return co_await VornalisPlatform::deleteKeychainItem(std::move(itemKey), VornalisPlatform::flavorName());
}

} // namespace vornalis
