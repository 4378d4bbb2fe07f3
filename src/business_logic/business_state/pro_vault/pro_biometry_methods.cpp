// The master password of an organisation vault kept behind biometrics: stored, removed, checked and
// read. The server still checks a password read this way as if it had been typed.
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"

#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/platform_and_web_services/biometry/biometry_persistor.h"
#include "business_logic/services/exceptions/exceptions.h"

namespace vornalis {

// Stores the password that m_proApi currently holds, so it must run while one is available;
// otherwise it throws before anything is stored.
QCoro::Task<void> ProVaultOrchestrator::setupAuthenticationWithBiometrics()
{
    // Holding a shared pointer in the coroutine frame keeps the orchestrator alive across the
    // suspension; the other methods here do the same.
    auto self = shared_from_this();
    const std::optional<QString> password = m_proApi->masterPassword();
    if (!password) {
        throw VaultLockedException(QStringLiteral("No master password to keep behind biometrics"));
    }
    co_await BiometryPersistor::setupBiometry(vaultIndex(), *password);
}

QCoro::Task<void> ProVaultOrchestrator::setupAuthenticationWithoutBiometrics()
{
    auto self = shared_from_this();
    co_await BiometryPersistor::unsetupBiometry(vaultIndex());
}

QCoro::Task<void> ProVaultOrchestrator::updateMasterPasswordInKeychain()
{
    auto self = shared_from_this();
    // Stores the password again only where biometrics are already set up, so a password change
    // does not switch them on. The new password must already be in m_proApi by then.
    if (co_await BiometryPersistor::hasBiometrySetup(vaultIndex())) {
        co_await setupAuthenticationWithBiometrics();
    }
}

QCoro::Task<bool> ProVaultOrchestrator::isBiometrySetup()
{
    auto self = shared_from_this();
    co_return co_await BiometryPersistor::hasBiometrySetup(vaultIndex());
}

// Answers whether a password could be read, and discards it. Without a setup the answer is false
// and no read is attempted; an ok status without a value is false too.
QCoro::Task<bool> ProVaultOrchestrator::checkAuthorizationWithBiometry(QString promptMessage, QString cancelLabel)
{
    auto self = shared_from_this();
    if (!(co_await BiometryPersistor::hasBiometrySetup(vaultIndex()))) {
        co_return false;
    }
    const BiometryGetResult read =
        co_await BiometryPersistor::getPasswordWithBiometry(vaultIndex(), promptMessage, cancelLabel);
    co_return read.status == BiometryGetStatus::ok&& read.itemValue.has_value();
}

QCoro::Task<BiometryAuthResult> ProVaultOrchestrator::proAuthenticateWithBiometry(QString promptMessage,
                                                                                  QString cancelLabel)
{
    auto self = shared_from_this();
    // Cancelled is the starting value, so a vault without a biometric setup and a prompt dismissed
    // by the user give the caller the same result.
    BiometryAuthResult result = BiometryAuthCancelled{};
    if (!(co_await BiometryPersistor::hasBiometrySetup(vaultIndex()))) {
        co_return result;
    }
    const BiometryGetResult read =
        co_await BiometryPersistor::getPasswordWithBiometry(vaultIndex(), promptMessage, cancelLabel);
    switch (read.status) {
    case BiometryGetStatus::ok:
        if (read.itemValue) {
            result = BiometryAuthSuccess{*read.itemValue};
        } else {
            // A read that succeeds without a value is still a failure, and the result then carries
            // the status ok: callers must go by the result's type, not by its status.
            result = BiometryAuthFail{read.status};
        }
        break;
    case BiometryGetStatus::cancelledByUser:
        break;
    // These failures leave the stored password in place, so a later attempt can still use it.
    case BiometryGetStatus::failedAuth:
    case BiometryGetStatus::lockout:
    case BiometryGetStatus::securityUpdateRequired:
    case BiometryGetStatus::deviceBusy:
    case BiometryGetStatus::missingDevice:
        result = BiometryAuthFail{read.status};
        break;
    // The stored password is removed before the failure is returned, so the next call finds no
    // setup and returns cancelled. If the removal throws, the caller gets that exception instead
    // of a result.
    case BiometryGetStatus::notEnrolled:
    case BiometryGetStatus::disabledByPolicy:
        // Biometrics cannot serve this vault any more: the next unlock asks for the password.
        co_await setupAuthenticationWithoutBiometrics();
        result = BiometryAuthFail{read.status};
        break;
    // The one status reported by an exception, which carries the read's error, and not through the
    // result.
    case BiometryGetStatus::otherError:
        throw BiometricOtherException(read.error);
    }
    co_return result;
}

} // namespace vornalis
