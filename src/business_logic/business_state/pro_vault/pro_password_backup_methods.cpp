// The master-password backups this device deposits on the organisation server: the held master
// password sealed for the backup key of every device listed in the vault content, so that a device
// can recover it after a reset.
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"

#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/exceptions/exceptions.h"

namespace vornalis {

// Seals the held master password with devices' public keys and deposits the results on the server.
// One method does so for all listed devices, another gives this device a new key pair first, and a
// check tells whether the listed key still matches the stored pair. The public half travels in the
// vault content and the pair stays with the device, so the two must be replaced together.
QCoro::Task<void> ProVaultOrchestrator::registerPasswordBackups()
{
    auto self = shared_from_this();
    auto api = m_proApi;
    const std::optional<QString> password = api->masterPassword();
    if (!m_content || !password) {
        throw VaultLockedException();
    }
    QList<ProPasswordBackup> backups;
    for (const DevicePasswordBackupPublicKey& device : m_content->devicePasswordBackupPublicKeyList) {
        backups.append(ProPasswordBackup{VornalisCryptographyV2::encryptWithPublicKey(*password, device.publicKey),
                                         device.deviceId});
    }
    co_await api->backupPassword(backups);
}

QCoro::Task<void> ProVaultOrchestrator::registerPasswordBackupForCurrentDevice()
{
    auto self = shared_from_this();
    // Compared after the waits: a lock followed by a new unlock would pass a mere test for
    // content, but not this one.
    const std::uint64_t epoch = m_lockEpoch;
    auto api = m_proApi;
    if (!m_content) {
        throw VaultLockedException();
    }
    const Base64KeyPair keyPair = VornalisCryptographyV2::generateEncryptionKeyPair();
    // Any former entry of this device is dropped before the new one is added, so registering again
    // leaves a single entry: A, this device, B becomes A, B, this device.
    QList<DevicePasswordBackupPublicKey> keys;
    for (const DevicePasswordBackupPublicKey& device : m_content->devicePasswordBackupPublicKeyList) {
        if (device.deviceId != m_description.deviceId) {
            keys.append(device);
        }
    }
    keys.append(DevicePasswordBackupPublicKey{m_description.deviceId, keyPair.publicKey});
    m_content->devicePasswordBackupPublicKeyList = keys;
    // Uploaded before the pair is stored: if this throws, the device keeps its former pair on
    // disk.
    co_await launchProVaultSynchro(false);
    requireNotLockedSince(epoch);
    co_await ProDevicePasswordBackupKeyPairPersistor::set(vaultIndex(), keyPair);
    const std::optional<QString> password = api->masterPassword();
    if (!password) {
        throw VaultLockedException();
    }
    QList<ProPasswordBackup> backups{ProPasswordBackup{
        VornalisCryptographyV2::encryptWithPublicKey(*password, keyPair.publicKey), m_description.deviceId}};
    co_await api->backupPassword(backups);
}

// True when this device is not listed, when it stores no pair, or when the two public keys differ.
// A vault without content counts as not listed, so it gives true as well.
QCoro::Task<bool> ProVaultOrchestrator::hasMismatchedPublicPasswordBackupKey()
{
    auto self = shared_from_this();
    std::optional<QString> listed;
    if (m_content) {
        for (const DevicePasswordBackupPublicKey& device : m_content->devicePasswordBackupPublicKeyList) {
            if (device.deviceId == m_description.deviceId) {
                listed = device.publicKey;
                break;
            }
        }
    }
    const std::optional<Base64KeyPair> stored = co_await ProDevicePasswordBackupKeyPairPersistor::get(vaultIndex());
    co_return !listed || !stored || *listed != stored->publicKey;
}

} // namespace vornalis
