// Creation of a personal vault on this device: a brand-new vault, this device's copy of a vault
// shared by pairing, or a vault restored from the server with the keys of a contact's backup.
#include "business_logic/business_state/perso_vault/perso_storage.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"

#include "business_logic/business_state/neighbours/secure_random_string.h"
#include "business_logic/business_state/perso_vault/server_events.h"
#include "business_logic/external_models/model_errors.h"
#include "business_logic/external_models/perso_server_records.h"
#include "business_logic/external_models/trusted_contact_records.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/platform_and_web_services/platform_facts/app_version.h"
#include "business_logic/platform_and_web_services/platform_facts/device_info.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/service_locator.h"

#include <nlohmann/json.hpp>

namespace vornalis {

namespace {

VornalisApi& personalServer() { return ServiceLocator::instance().requireVornalisApi(); }

QCoro::Task<QString> thisDeviceName()
{
    const DeviceMetadata metadata = co_await DeviceInfo::getDeviceMetadataWithCache();
    co_return metadata.deviceName;
}

// The index passed here must also be the one stored in the new vault's metadata, since both
// designate this device.
VornalisEvent addDeviceEvent(std::int64_t deviceIndex, const QString& deviceName)
{
    return DeviceAdditionEvent{
        .deviceIndex = deviceIndex, .name = deviceName, .appVersion = AppVersion::cached(), .date = DateTime::now()};
}

// The key of the last generatePasswordBackupKey event in ascending index order.
QByteArray newestPasswordBackupKey(const EventMap& events)
{
    std::optional<QString> key;
    // Each match overwrites the one before: with generation events at indexes 3 and 8, the key of
    // 8 is returned.
    for (const auto& [index, event] : events) {
        if (const auto* generated = event.as<PasswordBackupKeyGenerationEvent>()) {
            key = generated->passwordBackupKey;
        }
    }
    // Both callers ask for the key before buildUnlocked, so a list without such an event ends the
    // creation before a vault file is written, though after the index was cleared.
    if (!key) {
        throw ModelStateError(QStringLiteral("Password backup key should have been set."));
    }
    return QByteArray::fromBase64(key->toLatin1());
}

} // namespace

// Common end of the three ways to create a vault. The backup key passed in must be the newest one
// in the content's events, because getLastPasswordBackupKey later reads it from there. The vault
// is returned once its file is written; a failed write throws instead.
QCoro::Task<std::shared_ptr<PersoVaultOrchestrator>>
PersoVaultOrchestrator::buildUnlocked(PersoVaultPublicDescription description, RawPersoVaultContent content,
                                      QString masterPassword, QByteArray passwordBackupKey)
{
    // The next line assigns into the object m_content points to and does not replace the pointer,
    // so virgin() has to supply one.
    auto vault = virgin(std::move(description));
    *vault->m_content = std::move(content);
    vault->m_masterPassword = masterPassword;
    vault->m_encryptedMasterPasswordBackup =
        VornalisCryptographyV2::encryptWithSecretKey(masterPassword, passwordBackupKey);
    // Runs after the content is in place, since the state is rebuilt from it, and before the vault
    // is handed out.
    vault->rebuildFullState();
    co_await vault->persist();
    co_return vault;
}

QCoro::Task<std::shared_ptr<PersoVaultOrchestrator>>
PersoVaultOrchestrator::createViriginVault(PersoVaultPublicDescription description)
{
    co_await perso_storage::clearAllLocalVaultData(description.index);
    const QString deviceName = co_await thisDeviceName();
    const QString syncAuthCode = generateSecureRandomString(22);
    const QByteArray passwordBackupKey = VornalisCryptographyV2::generateSecretKeyForEncryption();
    const QByteArray syncKey = VornalisCryptographyV2::generateSecretKeyForEncryption();

    // Stays empty when the request fails, and the creation goes on without the server.
    // ensureVaultServerRegistration later asks again with the same syncAuthCode, which is why that
    // code is kept in the metadata.
    std::optional<QString> syncID;
    try {
        syncID = co_await personalServer().getVaultSyncID(syncAuthCode);
    } catch (...) {
        // The first synchronisation registers the vault.
        reportExceptionInBackground(std::current_exception(),
                                    QStringLiteral("PersoVaultCreateMethod.createVirginVault"));
    }

    RawPersoVaultContent content;
    // Both opening events go to the queue because the server has not indexed them yet; a device
    // synchronisation moves them to the event list under the indexes it receives.
    // getLastPasswordBackupKey searches the queue first, so the key is found before that too.
    content.eventQueue.append(
        PasswordBackupKeyGenerationEvent{.passwordBackupKey = QString::fromLatin1(passwordBackupKey.toBase64())});
    content.eventQueue.append(addDeviceEvent(1, deviceName));
    // The first device has index 1, as in the event queued just above. The synchronisation key is
    // kept as base64 text and decoded when it is used.
    content.metadata = PersoVaultMetadata{1, syncID, syncAuthCode, QString::fromLatin1(syncKey.toBase64()), -1};
    co_return co_await buildUnlocked(std::move(description), std::move(content), defaultMasterPassword(),
                                     passwordBackupKey);
}

QCoro::Task<std::shared_ptr<PersoVaultOrchestrator>>
PersoVaultOrchestrator::createPersoVaultFromPairingData(PersoVaultPublicDescription description,
                                                        DevicePairingDataToTransfer pairingData,
                                                        std::optional<QString> masterPassword)
{
    co_await perso_storage::clearAllLocalVaultData(description.index);
    const QString deviceName = co_await thisDeviceName();
    // Derived from the device history in the received events, so the list has to be complete
    // enough to show the indexes already taken.
    const std::int64_t deviceIndex = VornalisEventListX::nextDeviceIndex(pairingData.eventList);
    const QByteArray passwordBackupKey = newestPasswordBackupKey(pairingData.eventList);

    RawPersoVaultContent content;
    // Received events keep their server indexes and go to the list, while this device's own
    // addition waits in the queue. The next device synchronisation sends the highest index held:
    // with a list ending at 41, it passes 41 as the last one known.
    content.eventList = pairingData.eventList;
    content.eventQueue.append(addDeviceEvent(deviceIndex, deviceName));
    content.metadata =
        PersoVaultMetadata{deviceIndex, pairingData.syncID, pairingData.syncAuthCode, pairingData.syncKey, -1};
    // The default password stands in when none is given; a present but empty string is used as it
    // is.
    co_return co_await buildUnlocked(std::move(description), std::move(content),
                                     masterPassword.value_or(defaultMasterPassword()), passwordBackupKey);
}

QCoro::Task<std::shared_ptr<PersoVaultOrchestrator>>
PersoVaultOrchestrator::restorePersoVault(PersoVaultPublicDescription description, QString syncKey,
                                          QString syncAuthCode, DataBackupToRestore dataBackup, QString masterPassword)
{
    // Clearing comes before the download, so a failed download or decryption leaves the index
    // empty.
    co_await perso_storage::clearAllLocalVaultData(description.index);
    const QString syncID = dataBackup.contactSyncID;
    const QList<ServerEventResponse> serverEvents =
        co_await personalServer().getAllPersoVaultEvents(syncID, syncAuthCode);
    const QByteArray key = QByteArray::fromBase64(syncKey.toLatin1());
    auto decryption = decryptServerEvents(serverEvents, key);
    const std::vector<PulledEvent> clearEvents = co_await std::move(decryption);
    EventMap events;
    // Results are matched to server events by position. One failure ends the restoration, whereas
    // a result without an object is skipped and leaves a gap: indexes 0, 1 and 2 with no object
    // for 1 give a map of 0 and 2. The device synchronisation reports such gaps to the server as
    // missing.
    for (std::size_t i = 0; i < clearEvents.size(); ++i) {
        if (clearEvents[i].failure) {
            std::rethrow_exception(clearEvents[i].failure);
        }
        if (clearEvents[i].object) {
            events[serverEvents[qsizetype(i)].eventIndex] = VornalisEvent::fromJsonSafe(*clearEvents[i].object);
        }
    }
    // The device index and the backup key both come from the decrypted events, so they are worked
    // out after the loop and before the map is moved into the content.
    const std::int64_t deviceIndex = VornalisEventListX::nextDeviceIndex(events);
    const QString deviceName = co_await thisDeviceName();
    const QByteArray passwordBackupKey = newestPasswordBackupKey(events);

    RawPersoVaultContent content;
    content.eventList = std::move(events);
    content.eventQueue.append(addDeviceEvent(deviceIndex, deviceName));
    content.metadata = PersoVaultMetadata{deviceIndex, syncID, syncAuthCode, syncKey, -1};
    auto vault = co_await buildUnlocked(std::move(description), std::move(content), masterPassword, passwordBackupKey);
    // The vault file is already written at this point. The synchronisation sends the queued device
    // addition and brings in contacts' messages and shared vaults; if its device part fails, the
    // exception reaches the caller in place of the vault, with the file still on disk.
    co_await vault->launchFullSynchro();
    co_return vault;
}

} // namespace vornalis
