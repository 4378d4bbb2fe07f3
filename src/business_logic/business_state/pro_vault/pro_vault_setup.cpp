// The first content of a vault that the server holds no data for yet.
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"

#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/exceptions/exceptions.h"

namespace vornalis {

// Builds an empty content around this device's backup public key and a fresh sharing key pair,
// encrypts it, and uploads it with the signed challenge. The members are filled in after the
// server has accepted the upload, so a failure before that leaves no content behind.
QCoro::Task<void> ProVaultOrchestrator::setupVirginData(DeviceChallenge challenge, QString newMasterPassword)
{
    auto self = shared_from_this();
    // Taken before the first suspension, so that a lock happening during any of the awaits below
    // can be noticed afterwards.
    const std::uint64_t epoch = m_lockEpoch;
    auto api = m_proApi;
    setMasterPassword(newMasterPassword);
    std::exception_ptr failure;
    try {
        // The whole pair goes into the encrypted content, while the server is handed the public
        // half separately.
        const Base64KeyPair sharingKeyPair = VornalisCryptographyV2::generateEncryptionKeyPair();
        const std::optional<Base64KeyPair> backupKeyPair =
            co_await ProDevicePasswordBackupKeyPairPersistor::get(vaultIndex());
        if (!backupKeyPair) {
            throw DeviceKeyUnavailableException(QStringLiteral("No password backup key pair for this vault"));
        }
        auto content = std::make_shared<RawProVaultContent>(
            RawProVaultContent::empty(m_description.deviceId, backupKeyPair->publicKey, sharingKeyPair));
        const QString encrypted = co_await encryptContent(content);
        const std::optional<Base64KeyPair> authenticationKeyPair =
            co_await ProDeviceAuthenticationKeyPairPersistor::get(vaultIndex());
        if (!authenticationKeyPair) {
            throw DeviceKeyUnavailableException(QStringLiteral("No authentication key pair for this vault"));
        }
        const QString signedChallenge =
            VornalisCryptographyV2::signWithPrivateKey(challenge.deviceChallenge, authenticationKeyPair->privateKey);
        const std::pair<QString, bool> created =
            co_await api->addProVaultData(signedChallenge, encrypted, sharingKeyPair.publicKey);
        // Checked after the last await of the block. Nothing suspends between here and the rebuilt
        // state, so no other coroutine on this thread sees the members half filled.
        requireNotLockedSince(epoch);
        m_lastUpdatedAt = created.first;
        m_allowedOffline = created.second;
        m_content = content;
        rebuildFullState();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The vault stays locked: nothing of the attempt is kept, the password least of all.
        if (m_lockEpoch == epoch && !m_content) {
            api->setMasterPassword(std::nullopt);
        }
        std::rethrow_exception(failure);
    }
    // Outside the try block: a failure here reaches the caller, but the vault keeps its content
    // and password, since the server already has the data.
    co_await registerPasswordBackups();
}

} // namespace vornalis
