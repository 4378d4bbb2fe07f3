// Changing the master password of an organisation vault, and the reset that recovers a forgotten
// one from this device's backup: the vault is encrypted again with the new password, and the new
// password is held only once the server took that encryption.
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"

#include "business_logic/business_state/pro_vault/pro_vault_offline_cache.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace vornalis {

namespace {

// Another client may upload between our download and our upload several times in a row; past
// this many "outdated" answers the change fails and the user may try again.
constexpr int kMaxPasswordChangeUploads = 5;

const QString kUpdateMasterPasswordContext = QStringLiteral("ProVaultOrchestrator.updateMasterPassword");
const QString kResetContext = QStringLiteral("ProVaultOrchestrator.updateMasterPasswordFromLockedVault");

} // namespace

QCoro::Task<std::shared_ptr<ProVaultOrchestrator::Upload>>
ProVaultOrchestrator::uploadWithNewPassword(std::shared_ptr<const PasswordKey> newKey, QString newPassword,
                                            std::uint64_t epoch)
{
    auto self = shared_from_this();
    auto api = m_proApi;
    auto guard = co_await m_synchroMutex.lock();
    requireNotLockedSince(epoch);
    if (!m_content || !m_lastUpdatedAt) {
        throw VaultLockedException();
    }
    const std::shared_ptr<Upload> upload = co_await prepareUpload(m_content, newKey);
    requireNotLockedSince(epoch);
    const QString stamp = co_await api->updateVaultData(*m_lastUpdatedAt, upload->encrypted, upload->stats.json());
    requireNotLockedSince(epoch);
    // The server holds the vault under the new password: from here on it is the vault's password.
    m_lastUpdatedAt = stamp;
    setMasterPassword(newPassword);
    m_contentKey = newKey;
    upload->stamp = stamp;
    co_return upload;
}

QCoro::Task<void> ProVaultOrchestrator::afterPasswordChange(QString encrypted, QString stamp, QString context,
                                                            NonFatalErrors* failures)
{
    auto self = shared_from_this();
    // Each step is worth doing even when another failed; none undoes the change the server holds.
    std::exception_ptr cacheFailure;
    try {
        co_await ProVaultOfflineCache::updateProVaultOfflineCache(m_allowedOffline.value_or(false), stamp, encrypted,
                                                                  vaultIndex());
    } catch (...) {
        cacheFailure = std::current_exception();
    }
    if (cacheFailure) {
        reportExceptionInBackground(cacheFailure, context);
    }
    std::exception_ptr keychainFailure;
    try {
        co_await updateMasterPasswordInKeychain();
    } catch (...) {
        keychainFailure = std::current_exception();
    }
    if (keychainFailure) {
        reportExceptionInBackground(keychainFailure, context);
    }
    std::exception_ptr backupFailure;
    try {
        co_await registerPasswordBackups();
        m_passwordBackupsPending = false;
    } catch (...) {
        backupFailure = std::current_exception();
    }
    if (backupFailure) {
        // The other devices would recover the former password: deposited again after the next
        // synchronisation that succeeds.
        m_passwordBackupsPending = true;
        if (failures) {
            if (isA<VornalisException>(backupFailure)) {
                failures->push_back(backupFailure);
            } else {
                reportExceptionInBackground(backupFailure, context);
                failures->push_back(std::make_exception_ptr(PasswordBackupFailedException()));
            }
        } else {
            reportExceptionInBackground(backupFailure, context);
        }
    }
}

QCoro::Task<void> ProVaultOrchestrator::updateMasterPassword(QString newPassword)
{
    auto self = shared_from_this();
    requireUnlocked();
    const std::uint64_t epoch = m_lockEpoch;
    auto deriving =
        VornalisCryptographyV2::derivePasswordKey(newPassword, VornalisCryptographyV2::freshPasswordKeyParameters());
    const std::shared_ptr<const PasswordKey> newKey = co_await std::move(deriving);
    requireNotLockedSince(epoch);
    std::shared_ptr<Upload> accepted;
    for (int upload = 1; !accepted; ++upload) {
        std::exception_ptr failure;
        try {
            accepted = co_await uploadWithNewPassword(newKey, newPassword, epoch);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            break;
        }
        if (!isA<OutdatedDataException>(failure) || upload >= kMaxPasswordChangeUploads) {
            std::rethrow_exception(failure);
        }
        // Newer data on the server: take it (still under the former password) and encrypt it anew.
        auto downloading = initVaultData(false);
        co_await std::move(downloading);
        requireNotLockedSince(epoch);
    }
    // Success from here on: what remains is reported, and the backups deposited again later.
    co_await afterPasswordChange(accepted->encrypted, accepted->stamp, kUpdateMasterPasswordContext, nullptr);
}

QCoro::Task<PasswordResetRequestStatus> ProVaultOrchestrator::requestPasswordReset()
{
    auto self = shared_from_this();
    auto api = m_proApi;
    co_return co_await api->requestPasswordReset(std::nullopt);
}

QCoro::Task<void> ProVaultOrchestrator::verifyResetToken(QString resetToken)
{
    auto self = shared_from_this();
    auto api = m_proApi;
    const QString sealed = co_await api->getPasswordBackup(resetToken, std::nullopt);
    const std::optional<Base64KeyPair> keyPair = co_await ProDevicePasswordBackupKeyPairPersistor::get(vaultIndex());
    if (!keyPair) {
        throw std::logic_error("This device holds no password backup key for the vault");
    }
    setMasterPassword(VornalisCryptographyV2::decryptWithPrivateKey(sealed, *keyPair));
}

QCoro::Task<NonFatalErrors> ProVaultOrchestrator::updateMasterPasswordFromLockedVault(QString newPassword)
{
    auto self = shared_from_this();
    auto api = m_proApi;
    if (!api->hasMasterPassword()) {
        throw std::logic_error("No recovered master password is held");
    }
    co_await api->fullReauth();
    auto opening = initVaultData(true);
    NonFatalErrors failures = co_await std::move(opening);
    const std::uint64_t epoch = m_lockEpoch;
    auto deriving =
        VornalisCryptographyV2::derivePasswordKey(newPassword, VornalisCryptographyV2::freshPasswordKeyParameters());
    const std::shared_ptr<const PasswordKey> newKey = co_await std::move(deriving);
    requireNotLockedSince(epoch);
    // An "outdated" answer fails the reset: the user starts it again.
    const std::shared_ptr<Upload> accepted = co_await uploadWithNewPassword(newKey, newPassword, epoch);
    co_await afterPasswordChange(accepted->encrypted, accepted->stamp, kResetContext, &failures);
    co_return failures;
}

} // namespace vornalis
