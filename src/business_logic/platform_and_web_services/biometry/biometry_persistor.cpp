/*
 * Keeps two records per vault in step: a keychain item holding the master password and a boolean
 * setting saying that it is there. Set-up writes the setting first and the item second, while
 * removal deletes the item first and clears the setting last. hasBiometrySetup reads only the
 * setting, and getPasswordWithBiometry goes straight to the keychain without consulting it. Both
 * keys are built from the vault index, so one vault needs the same index in every call.
 */
#include "business_logic/platform_and_web_services/biometry/biometry_persistor.h"

#include "business_logic/platform_and_web_services/biometry/vornalis_keychain.h"
#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/json.h"
#include "vornalis_core/platform_interface/platform_error.h"
#include "vornalis_core/vornalis_platform.h"

#include <nlohmann/json.hpp>

namespace vornalis {

namespace {

QString usesBiometryKey(std::int64_t index)
{
    return SimpleStorage::buildKeyForVault(index, settings_keys::usesBiometry);
}

QCoro::Task<void> setUsesBiometry(std::int64_t index, bool value)
{
    co_await SimpleStorage::set(usesBiometryKey(index), Json(value));
}

} // namespace

QCoro::Task<void> BiometryPersistor::setupBiometry(std::int64_t index, QString password)
{
    // Rejected before the first write, so an earlier set-up of this vault stays as it was.
    if (password.isEmpty()) {
        throw BiometrySetupException();
    }
    co_await setUsesBiometry(index, true);
    // A status other than ok and a thrown exception both end up as text here, so one path below
    // reports and undoes either.
    std::optional<QString> error;
    try {
        const BiometryUpsertResult result =
            co_await VornalisKeychain::upsertBiometricSecureItem(itemKeyOfVault(index), std::move(password));
        if (result.status == BiometryUpsertStatus::ok) {
            co_return;
        }
        // A failed result may carry no text; the report then says "null".
        error = result.error.value_or(QStringLiteral("null"));
    } catch (...) {
        error = failureText(std::current_exception());
    }
    reportExceptionInBackground(std::make_exception_ptr(BiometrySetupException(error)),
                                QStringLiteral("biometryPersistor.setupBiometry"));
    // Undone in the background; the caller learns of the failure at once.
    auto undo = unsetupBiometry(index);
    Q_UNUSED(undo);
    throw BiometrySetupException();
}

QCoro::Task<void> BiometryPersistor::unsetupBiometry(std::int64_t index)
{
    // The flag is cleared even when the platform fails to delete, so that a vault never claims a
    // biometric unlock it cannot have; the failure is then raised.
    std::exception_ptr failure;
    try {
        co_await VornalisKeychain::deleteKeychainItem(itemKeyOfVault(index));
    } catch (...) {
        // co_await is not allowed inside a catch handler, so the exception is held and the setting
        // is cleared after the block.
        failure = std::current_exception();
    }
    co_await setUsesBiometry(index, false);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<bool> BiometryPersistor::hasBiometrySetup(std::int64_t index)
{
    const std::optional<bool> uses = co_await SimpleStorage::getBool(usesBiometryKey(index));
    // A vault with no stored value counts as not set up.
    co_return uses.value_or(false);
}

QCoro::Task<BiometryGetResult> BiometryPersistor::getPasswordWithBiometry(std::int64_t index, QString biometricPrompt,
                                                                          QString biometricPromptCancel)
{
    co_return co_await VornalisKeychain::getBiometricSecureItem(itemKeyOfVault(index), std::move(biometricPrompt),
                                                                std::move(biometricPromptCancel));
}

QCoro::Task<bool> BiometryPersistor::isBiometryAvailable()
{
    // co_await binds tighter than ==, so the awaited status is what gets compared; any other
    // status gives false.
    co_return co_await VornalisPlatform::getBiometryAvailability() == BiometryAvailabilityStatus::availableAndEnrolled;
}

} // namespace vornalis
