// The master password kept behind biometrics: unlocking with it, and keeping the biometric item in
// step with the master password.
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"

#include "business_logic/platform_and_web_services/biometry/biometry_persistor.h"
#include "business_logic/services/cryptography/secure_bytes.h"
#include "business_logic/services/exceptions/exceptions.h"

namespace vornalis {

namespace {

// The failure a biometric read answered instead of a password; nothing for `ok`.
std::exception_ptr failureOfStatus(const BiometryGetResult& result)
{
    switch (result.status) {
    case BiometryGetStatus::ok:
        return nullptr;
    case BiometryGetStatus::cancelledByUser:
        return std::make_exception_ptr(BiometricCancelledByUserException());
    case BiometryGetStatus::failedAuth:
        return std::make_exception_ptr(BiometricFailedAuthException());
    case BiometryGetStatus::lockout:
        return std::make_exception_ptr(BiometricLockoutException());
    case BiometryGetStatus::securityUpdateRequired:
        return std::make_exception_ptr(BiometricSecurityUpdateRequiredException());
    case BiometryGetStatus::deviceBusy:
        return std::make_exception_ptr(BiometricDeviseBusyException());
    case BiometryGetStatus::missingDevice:
        return std::make_exception_ptr(BiometricMissingDeviceException());
    case BiometryGetStatus::notEnrolled:
        return std::make_exception_ptr(BiometricNotEnrolledException());
    case BiometryGetStatus::disabledByPolicy:
        return std::make_exception_ptr(BiometricDisabledByPolicyException());
    case BiometryGetStatus::otherError:
        return std::make_exception_ptr(BiometricOtherException(result.error));
    }
    return std::make_exception_ptr(BiometricOtherException(result.error));
}

} // namespace

QCoro::Task<void> PersoVaultOrchestrator::authenticateWithBiometry(QString promptTitle, QString cancelLabel)
{
    auto self = shared_from_this();
    if (!co_await BiometryPersistor::hasBiometrySetup(vaultIndex())) {
        throw BiometryNotUsedException();
    }
    BiometryGetResult result = co_await BiometryPersistor::getPasswordWithBiometry(vaultIndex(), std::move(promptTitle),
                                                                                   std::move(cancelLabel));
    if (const std::exception_ptr refused = failureOfStatus(result)) {
        // Biometrics this device can no longer offer are turned off for the vault.
        if (result.status == BiometryGetStatus::notEnrolled || result.status == BiometryGetStatus::disabledByPolicy) {
            co_await setupAuthenticationWithoutBiometrics();
        }
        std::rethrow_exception(refused);
    }
    if (!result.itemValue) {
        throw BiometricOtherException(QStringLiteral("The biometric item holds no password"));
    }
    QString password = std::move(*result.itemValue);
    result.itemValue.reset();

    // The password read is kept only once it opened the file; whatever happens it leaves this
    // function wiped (unless the vault now holds it as its master password).
    std::exception_ptr failure;
    std::shared_ptr<ParsedVaultContent> parsed;
    try {
        parsed = co_await authenticateWithPassword(password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && isA<EmptyVaultDataException>(failure)) {
        failure = std::make_exception_ptr(WrongMasterPasswordException());
    } else if (failure && isA<WrongMasterPasswordException>(failure)) {
        // The item holds an old password: the next password unlock rewrites it.
        m_needsBiometryRefresh = true;
        failure = std::make_exception_ptr(BiometricFailedDecryptionException());
    }
    if (!failure) {
        try {
            co_await openWithDecryptedContent(parsed,
                                              QStringLiteral("PersoVaultOrchestrator.authenticateWithBiometry"));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    parsed.reset();
    wipe(password);
    if (failure) {
        wipeFailedUnlock();
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> PersoVaultOrchestrator::setupAuthenticationWithBiometrics()
{
    auto self = shared_from_this();
    co_await BiometryPersistor::setupBiometry(vaultIndex(), m_masterPassword);
}

QCoro::Task<void> PersoVaultOrchestrator::setupAuthenticationWithoutBiometrics()
{
    auto self = shared_from_this();
    co_await BiometryPersistor::unsetupBiometry(vaultIndex());
}

} // namespace vornalis

namespace vornalis {

QCoro::Task<void> PersoVaultOrchestrator::updateMasterPasswordInKeychain()
{
    auto self = shared_from_this();
    if (co_await BiometryPersistor::hasBiometrySetup(vaultIndex())) {
        co_await setupAuthenticationWithBiometrics();
    }
}

QCoro::Task<bool> PersoVaultOrchestrator::checkAuthorizationWithBiometry(QString promptTitle, QString cancelLabel)
{
    auto self = shared_from_this();
    if (!co_await BiometryPersistor::hasBiometrySetup(vaultIndex())) {
        co_return false;
    }
    BiometryGetResult result = co_await BiometryPersistor::getPasswordWithBiometry(vaultIndex(), std::move(promptTitle),
                                                                                   std::move(cancelLabel));
    if (result.status != BiometryGetStatus::ok || !result.itemValue) {
        co_return false;
    }
    // The biometric read authorises only when it gives the very master password of this vault.
    QString read = std::move(*result.itemValue);
    result.itemValue.reset();
    const bool authorised = checkPassword(read);
    wipe(read);
    co_return authorised;
}

} // namespace vornalis
