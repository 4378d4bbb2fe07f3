// One synchronisation pass of a personal shared vault with the personal server, and what happens
// when the server says the shared vault is gone for this user.
#include "business_logic/business_state/shared_vault/perso_shared_vault_orchestrator.h"

#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/perso_vault/server_events.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/service_locator.h"

namespace vornalis {

namespace {

VornalisApi& sharedVaultApi() { return ServiceLocator::instance().requireVornalisApi(); }

} // namespace

QCoro::Task<bool> PersoSharedVaultOrchestrator::synchronizeSharedVault()
{
    auto self = shared_from_this();
    // A story's pass and the full synchronisation's must not push the same queue twice.
    auto guard = co_await m_passMutex.lock();
    const bool revoked = co_await synchronizeUnderLock();
    co_return revoked;
}

QCoro::Task<bool> PersoSharedVaultOrchestrator::synchronizeUnderLock()
{
    auto self = shared_from_this();
    // The caller must hold m_passMutex. This pointer pins the content the pass works on, even if
    // m_content is replaced or reset while a request is pending.
    const auto content = m_content;
    // Carried out of the catch block because co_await is not allowed inside a handler, and both
    // ways of dealing with the failure await.
    std::exception_ptr failure;
    try {
        requireContent();
        co_await passSteps(content);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return false;
    }
    if (isA<SharedVaultAccessRevokedException>(failure) || isA<SharedVaultMissingException>(failure)) {
        co_await onSharedVaultRevoked(m_index, m_elId, m_syncID, m_syncAuthCode, m_currentDeviceIndex, m_serverId);
        co_return true;
    }
    reportExceptionInBackground(failure, QStringLiteral("synchronizeSharedVault"));
    // What was merged before the failure is kept.
    if (content && m_content == content) {
        co_await persistSharedVault();
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> PersoSharedVaultOrchestrator::passSteps(std::shared_ptr<RawPersoSharedVaultContent> content)
{
    auto self = shared_from_this();
    // Only the highest index counts: an empty log gives -1, one holding 4 and 6 gives 6. The hole
    // at 5 is left to the report at the end of the pass.
    const std::int64_t lastIndex = content->eventList.empty() ? -1 : content->eventList.rbegin()->first;
    const PersoVaultEventsResponse pulled = co_await sharedVaultApi().getSharedVaultEvents(
        m_syncID, m_syncAuthCode, m_currentDeviceIndex, lastIndex, m_serverId);
    requirePlausibleIndexes(pulled.events, lastIndex);

    const QByteArray key = QByteArray::fromBase64(m_secretKey.toLatin1());
    auto decryption = decryptServerEvents(pulled.events, key);
    const std::vector<PulledEvent> clearEvents = co_await std::move(decryption);
    for (std::size_t i = 0; i < clearEvents.size(); ++i) {
        const PulledEvent& pulledEvent = clearEvents[i];
        // Events merged before the bad one stay. If 5 merges and 6 fails, synchronizeUnderLock
        // saves 5 and the next pass asks from there.
        if (pulledEvent.failure) {
            std::rethrow_exception(pulledEvent.failure);
        }
        if (!pulledEvent.object) {
            continue; // a hole, reported as missing until a device sends the event again
        }
        const VornalisEvent event = VornalisEvent::fromJsonSafe(*pulledEvent.object);
        mergePulledEvent(content->eventList, content->eventQueue, event, pulled.events[qsizetype(i)].eventIndex);
    }

    auto encryption =
        encryptUpload(content->eventQueue, heldEvents(content->eventList, pulled.otherDevicesMissingEventIndices), key);
    const EncryptedUpload upload = co_await std::move(encryption);
    const std::vector<UploadBatch> batches = uploadBatches(upload);
    for (const UploadBatch& batch : batches) {
        const QMap<std::int64_t, std::int64_t> inserted = co_await sharedVaultApi().updateSharedVaultEvents(
            m_syncID, m_syncAuthCode, m_currentDeviceIndex, m_serverId, batch.queueItems, batch.missingEvents);
        // The keys of inserted are positions in batch.sent and the values are log indexes, so {0:
        // 12} stores sent[0] under 12. The check must come first because the loop uses the keys to
        // index the list.
        checkInsertedEventIds(inserted, std::size_t(batch.sent.size()));
        for (auto it = inserted.cbegin(); it != inserted.cend(); ++it) {
            content->eventList[it.value()] = batch.sent[qsizetype(it.key())];
        }
        // Takes out what this batch sent and not the whole queue, so events queued during the
        // request wait for another pass. Settling each batch before the next also keeps its result
        // when a later batch fails.
        removeSentEvents(content->eventQueue, batch.sent);
    }

    // The copy is written before the status is sent: the server must not be told that this device
    // holds events which a failed write could lose.
    co_await persistSharedVault();
    const auto [last, missing] = lastAndMissingIndexes(content->eventList);
    refreshVaultRecipientList();
    co_await sharedVaultApi().updateSharedVaultDeviceSyncStatus(m_syncID, m_syncAuthCode, m_currentDeviceIndex,
                                                                m_serverId, last, missing);
}

QCoro::Task<void> PersoSharedVaultOrchestrator::onSharedVaultRevoked(std::int64_t index, QString elId, QString syncID,
                                                                     QString syncAuthCode,
                                                                     std::int64_t currentDeviceIndex, QString serverId)
{
    const auto parent = requirePersonalVault(index);
    // Queued before the clean-up, which reports its failures instead of throwing, so the parent
    // gets the drop event whether or not the acknowledgement goes through.
    parent->addEvent(SharedVaultDropEvent{.elId = elId});
    co_await cleanUpRemovedSharedVault(index, elId, syncID, syncAuthCode, currentDeviceIndex, serverId);
}

} // namespace vornalis
