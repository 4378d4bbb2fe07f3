// Device synchronisation of a personal vault with the personal server, and the full
// synchronisation (device, trusted contacts' messages, shared vaults).
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/perso_vault/perso_storage.h"
#include "business_logic/business_state/perso_vault/server_events.h"
#include "business_logic/external_models/model_errors.h"
#include "business_logic/external_models/perso_server_records.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/services/cryptography/run_on_worker.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/future_extension.h"
#include "business_logic/services/service_locator.h"

#include <nlohmann/json.hpp>

namespace vornalis {

namespace {

VornalisApi& api() { return ServiceLocator::instance().requireVornalisApi(); }

QCoro::Task<void> synchronizeOneSharedVault(std::shared_ptr<PersoVaultOrchestrator> vault,
                                            std::shared_ptr<PersoSharedVault> sharedVault,
                                            std::shared_ptr<NonFatalErrors> errors)
{
    try {
        co_await sharedVaultServices().synchronizeSharedVault(vault, sharedVault);
    } catch (...) {
        auto error = std::current_exception();
        reportExceptionInBackground(error, QStringLiteral("PersoSynchroMethods.launchFullSynchro"));
        if (isA<VornalisException>(error)) {
            errors->push_back(error);
        }
    }
}

// The whole synchronisation; the failures met with contacts and shared vaults are reported by it.
QCoro::Task<void> fullSynchroOf(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    const NonFatalErrors nonFatal = co_await vault->launchFullSynchro();
    Q_UNUSED(nonFatal);
}

} // namespace

void PersoVaultOrchestrator::requireSameContent(const std::shared_ptr<RawPersoVaultContent>& expected) const
{
    if (!m_content || m_content != expected) {
        throw VaultLockedException(QStringLiteral("The vault was locked during the synchronisation"));
    }
}

QCoro::Task<void> PersoVaultOrchestrator::launchDeviceSynchro()
{
    auto self = shared_from_this();
    // Two synchronisations of one vault would push the same queued events: they run one at a time.
    auto guard = co_await m_synchroMutex.lock();
    co_await deviceSynchroUnderLock();
}

QCoro::Task<void> PersoVaultOrchestrator::deviceSynchroUnderLock()
{
    auto self = shared_from_this();
    const auto content = m_content;
    if (!content) {
        throw VaultLockedException();
    }
    std::exception_ptr failure;
    try {
        co_await ensureVaultServerRegistration(content);

        const PersoVaultMetadata metadata = content->metadata;
        const QString syncID = metadata.syncID.value_or(QString());
        const std::int64_t lastIndexHeld = content->eventList.empty() ? -1 : content->eventList.rbegin()->first;

        const PersoVaultEventsResponse pulled = co_await api().getPersoVaultEvents(
            syncID, metadata.syncAuthCode, metadata.currentDeviceIndex, lastIndexHeld);
        requireSameContent(content);
        requirePlausibleIndexes(pulled.events, lastIndexHeld);

        const QByteArray syncKey = QByteArray::fromBase64(metadata.syncKey.toLatin1());
        auto decryption = decryptServerEvents(pulled.events, syncKey);
        const std::vector<PulledEvent> clearEvents = co_await std::move(decryption);
        requireSameContent(content);
        for (std::size_t i = 0; i < clearEvents.size(); ++i) {
            const PulledEvent& pulledEvent = clearEvents[i];
            if (pulledEvent.failure) {
                std::rethrow_exception(pulledEvent.failure);
            }
            if (!pulledEvent.object) {
                continue; // reported as missing by the status below, so another device sends it again
            }
            const VornalisEvent event = VornalisEvent::fromJsonSafe(*pulledEvent.object);
            mergePulledEvent(content->eventList, content->eventQueue, event, pulled.events[qsizetype(i)].eventIndex);
        }

        // What is sent now; the queue may grow while the upload is awaited.
        auto encryption = encryptUpload(
            content->eventQueue, heldEvents(content->eventList, pulled.otherDevicesMissingEventIndices), syncKey);
        EncryptedUpload upload = co_await std::move(encryption);
        std::vector<UploadBatch> batches = uploadBatches(upload);
        requireSameContent(content);

        // Each request's events are filed as soon as the server indexed them: a later request that
        // fails leaves them sent, and only the rest is sent again.
        bool anyInserted = false;
        for (const UploadBatch& batch : batches) {
            const QMap<std::int64_t, std::int64_t> inserted = co_await api().updatePersoVaultEvents(
                syncID, metadata.syncAuthCode, metadata.currentDeviceIndex, batch.queueItems, batch.missingEvents);
            requireSameContent(content);
            checkInsertedEventIds(inserted, std::size_t(batch.sent.size()));
            for (auto it = inserted.cbegin(); it != inserted.cend(); ++it) {
                content->eventList[it.value()] = batch.sent[qsizetype(it.key())];
            }
            removeSentEvents(content->eventQueue, batch.sent);
            anyInserted = anyInserted || !inserted.empty();
        }
        // The encrypted copies (as large as the queue) are not kept while the file is written.
        batches = {};
        upload = {};

        co_await forceUpdateBackupsIfNeeded(content);
        requireSameContent(content);

        if (!pulled.events.isEmpty() || anyInserted) {
            co_await persist();
            requireSameContent(content);
        }

        const auto [highest, missingIndexes] = lastAndMissingIndexes(content->eventList);

        sharedVaultServices().refreshTrustedContactList(*this);
        co_await sharedVaultServices().refreshSharedVaultList(self);
        requireSameContent(content);
        co_await sharedVaultServices().cleanUpRemovedSharedVaults(self);
        requireSameContent(content);
        co_await api().updateDeviceSyncStatus(syncID, metadata.syncAuthCode, metadata.currentDeviceIndex, highest,
                                              missingIndexes);
        co_await appStateServices().fetchPersoDeviceStatuses();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Every queued change goes to the file before the failure travels on; a failed write is
        // raised in its place. A vault locked meanwhile has nothing left to write.
        if (m_content && m_content == content) {
            co_await persist();
        }
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> PersoVaultOrchestrator::ensureServerRegistration()
{
    auto self = shared_from_this();
    const auto content = m_content;
    if (!content) {
        throw VaultLockedException();
    }
    co_await ensureVaultServerRegistration(content);
}

QCoro::Task<void> PersoVaultOrchestrator::ensureVaultServerRegistration(std::shared_ptr<RawPersoVaultContent> content)
{
    auto self = shared_from_this();
    if (content->metadata.syncID && !content->metadata.syncID->isEmpty()) {
        co_return;
    }
    const QString syncID = co_await api().getVaultSyncID(content->metadata.syncAuthCode);
    requireSameContent(content);
    content->metadata.syncID = syncID;
    co_await persist();
}

QString PersoVaultOrchestrator::getLastPasswordBackupKey() const
{
    if (m_content) {
        for (auto it = m_content->eventQueue.crbegin(); it != m_content->eventQueue.crend(); ++it) {
            if (const auto* generated = it->as<PasswordBackupKeyGenerationEvent>()) {
                return generated->passwordBackupKey;
            }
        }
        for (auto it = m_content->eventList.crbegin(); it != m_content->eventList.crend(); ++it) {
            if (const auto* generated = it->second.as<PasswordBackupKeyGenerationEvent>()) {
                return generated->passwordBackupKey;
            }
        }
    }
    throw ModelStateError(QStringLiteral("Password backup key should have been set."));
}

QCoro::Task<void> PersoVaultOrchestrator::forceUpdateBackupsIfNeeded(std::shared_ptr<RawPersoVaultContent> content)
{
    auto self = shared_from_this();
    if (co_await perso_storage::hasForcedBackupUpdates(vaultIndex())) {
        co_return;
    }
    try {
        requireSameContent(content);
        const QString key = getLastPasswordBackupKey();
        m_encryptedMasterPasswordBackup =
            VornalisCryptographyV2::encryptWithSecretKey(m_masterPassword, QByteArray::fromBase64(key.toLatin1()));
        const std::vector<TrustedContactCache> contacts = m_trustedContacts;
        for (const TrustedContactCache& contact : contacts) {
            if (contact.hasPasswordBackup) {
                co_await sharedVaultServices().forceRefreshPasswordBackupOnContactsSide(
                    self, key, contact.contactRelationshipId, contact.contactSecretKey);
            }
        }
        for (const TrustedContactCache& contact : contacts) {
            if (contact.hasDataBackup) {
                co_await sharedVaultServices().createDataBackupWithContact(self, contact.contactRelationshipId,
                                                                           contact.contactSecretKey);
            }
        }
        co_await perso_storage::setForcedBackupUpdates(vaultIndex());
    } catch (...) {
        // Tried again at the next synchronisation, since the setting stays false.
        reportExceptionInBackground(std::current_exception(),
                                    QStringLiteral("PersoSynchroMethods._forceUpdateBackupsIfNeeded"));
    }
}

QCoro::Task<void> PersoVaultOrchestrator::launchDeviceSynchroThenRefreshState()
{
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        co_await launchDeviceSynchro();
    } catch (...) {
        failure = std::current_exception();
    }
    publishIfChanged();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<NonFatalErrors> PersoVaultOrchestrator::launchFullSynchro()
{
    auto self = shared_from_this();
    auto errors = std::make_shared<NonFatalErrors>();
    std::exception_ptr failure;
    try {
        co_await launchDeviceSynchro();
        bool anyContactQueuedEvents = false;
        const std::vector<TrustedContactCache> contacts = m_trustedContacts;
        for (const TrustedContactCache& contact : contacts) {
            auto [queued, error] =
                co_await sharedVaultServices().pullTrustedContactEvents(self, contact.contactRelationshipId);
            if (error) {
                errors->push_back(error);
            }
            anyContactQueuedEvents = anyContactQueuedEvents || queued;
        }
        if (anyContactQueuedEvents) {
            co_await launchDeviceSynchro();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        publishIfChanged();
        std::rethrow_exception(failure);
    }

    std::vector<QCoro::Task<void>> sharedSynchros;
    const SharedVaultOrchestratorMap sharedVaults = m_sharedVaultOrchestrators;
    sharedSynchros.reserve(sharedVaults.size());
    for (const auto& [id, sharedVault] : sharedVaults) {
        sharedSynchros.push_back(synchronizeOneSharedVault(self, sharedVault, errors));
    }
    co_await runWindowed(std::move(sharedSynchros));

    publishIfChanged();
    co_return std::move(*errors);
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::keepingChangesThrough(std::function<QCoro::Task<void>()> startSync,
                                                                      bool showChanges)
{
    auto self = shared_from_this();
    // The changes show at once and stay shown however long the server takes; the write takes
    // them back when it is refused.
    if (showChanges) {
        publishIfChanged();
    }
    // The outcome of the operation: its changes in the files. Nothing is sent before that.
    co_await writeChanges();
    std::exception_ptr failure;
    try {
        auto sync = startSync();
        co_await std::move(sync);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return ChangeFate::sent();
    }
    // A refused save is kept and thrown again to later operations that wrote nothing: their changes
    // were taken back with it.
    bool refusedSave = failure == m_lastRefusal;
    for (const auto& [id, sharedVault] : m_sharedVaultOrchestrators) {
        refusedSave = refusedSave || failure == sharedVault->lastRefusal();
    }
    if (refusedSave) {
        std::rethrow_exception(failure);
    }
    // Whatever the synchronisation got to (indexes, pulled events) goes to the files too; the
    // changes themselves are there already, so a failure to write now is only reported.
    std::exception_ptr writeFailure;
    try {
        co_await persistWithSharedVaultQueues();
    } catch (...) {
        writeFailure = std::current_exception();
    }
    if (writeFailure) {
        reportExceptionInBackground(writeFailure, QStringLiteral("PersoSynchroMethods.synchroniseChanges"));
    }
    // The changes are in the files: the server out of reach, its refusal (the device revoked, the
    // app too old...) or a lock meanwhile leave them saved, waiting for a later synchronisation.
    co_return ChangeFate::keptAfter(failure, false);
}

QCoro::Task<void> PersoVaultOrchestrator::saveChanges()
{
    auto self = shared_from_this();
    publishIfChanged();
    co_await writeChanges();
}

QCoro::Task<void> PersoVaultOrchestrator::writeChanges()
{
    auto self = shared_from_this();
    SharedVaultRefusals sharedRefusals;
    for (const auto& [id, sharedVault] : m_sharedVaultOrchestrators) {
        sharedRefusals.emplace_back(sharedVault, sharedVault->refusedWrites());
    }
    co_await saveChangesSince(m_refusedWrites, std::move(sharedRefusals));
}

QCoro::Task<void> PersoVaultOrchestrator::saveChangesSince(std::uint64_t refusalsBefore,
                                                           SharedVaultRefusals sharedRefusalsBefore)
{
    auto self = shared_from_this();
    if (!m_content) {
        throw VaultLockedException();
    }
    // Refused changes must not linger in memory: shown, sent by the next synchronisation or
    // written by the next save, they would come back after the user was told they failed.
    std::exception_ptr failure;
    try {
        co_await persist(true);
        const SharedVaultOrchestratorMap sharedVaults = m_sharedVaultOrchestrators;
        for (const auto& [id, sharedVault] : sharedVaults) {
            if (sharedVault->hasQueuedEvents()) {
                co_await sharedVault->saveChanges();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // What the files hold is shown again: the refused changes showed already.
        publishIfChanged();
        std::rethrow_exception(failure);
    }
    // Another write was refused while this one waited, and undid these changes with its own.
    if (m_refusedWrites != refusalsBefore && m_lastRefusal) {
        std::rethrow_exception(m_lastRefusal);
    }
    for (const auto& [sharedVault, before] : sharedRefusalsBefore) {
        if (sharedVault->refusedWrites() != before && sharedVault->lastRefusal()) {
            std::rethrow_exception(sharedVault->lastRefusal());
        }
    }
}

void PersoVaultOrchestrator::undoUnwrittenChanges()
{
    if (!m_content || !m_fileState) {
        return;
    }
    const WrittenContent& written = *m_fileState->content;
    EventMap eventList;
    for (const auto& [index, event] : written.eventList) {
        eventList.insert_or_assign(eventList.end(), index, event);
    }
    m_content->eventList = std::move(eventList);
    m_content->eventQueue = written.eventQueue;
    m_content->metadata = written.metadata;
    m_encryptedMasterPasswordBackup = m_fileState->encryptedMasterPasswordBackup;
}

QCoro::Task<void> PersoVaultOrchestrator::persistWithSharedVaultQueues()
{
    auto self = shared_from_this();
    co_await persist();
    const SharedVaultOrchestratorMap sharedVaults = m_sharedVaultOrchestrators;
    for (const auto& [id, sharedVault] : sharedVaults) {
        if (sharedVault->hasQueuedEvents()) {
            co_await sharedVault->persist();
        }
    }
}

QCoro::Task<ChangeFate> PersoVaultOrchestrator::synchroniseChanges(bool full)
{
    auto self = shared_from_this();
    std::function<QCoro::Task<void>()> startSync;
    if (full) {
        startSync = [self] { return fullSynchroOf(self); };
    } else {
        startSync = [self] { return self->launchDeviceSynchroThenRefreshState(); };
    }
    auto kept = keepingChangesThrough(startSync, true);
    co_return co_await std::move(kept);
}

} // namespace vornalis
