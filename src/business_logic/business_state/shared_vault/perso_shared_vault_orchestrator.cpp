// A personal shared vault's construction, local copy, members, owners and element ids.
#include "business_logic/business_state/shared_vault/perso_shared_vault_orchestrator.h"

#include "business_logic/business_state/perso_vault/server_events.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/external_models/model_errors.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/services/cryptography/run_on_worker.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/json.h"
#include "business_logic/services/helpers/pending_writes.h"
#include "business_logic/services/service_locator.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vornalis {

namespace {

// The local copy as text, then decoded; any failure leaves the shared vault unavailable.
RawPersoSharedVaultContent decodeSharedVaultCopy(const QString& text, const QByteArray& key)
{
    const DecryptionResult clear = VornalisCryptographyV2::decryptWithSecretKey(text, key);
    // Text that fails authentication or yields no value is refused before parsing; bad JSON throws
    // from the line below, and initFromFile catches both.
    if (!clear.authenticationSuccess || !clear.value) {
        throw DecryptionException(QStringLiteral("The local copy of a shared vault does not open with its key"));
    }
    return RawPersoSharedVaultContent::fromJson(json::parse(*clear.value));
}

} // namespace

PersoSharedVaultOrchestrator::PersoSharedVaultOrchestrator(std::int64_t index, QString elId, QString serverId,
                                                           QString secretKey, QString syncID, QString syncAuthCode,
                                                           std::int64_t currentDeviceIndex)
    : m_secretKey(std::move(secretKey)),
      m_serverId(std::move(serverId)),
      m_elId(std::move(elId)),
      m_index(index),
      m_syncID(std::move(syncID)),
      m_syncAuthCode(std::move(syncAuthCode)),
      m_currentDeviceIndex(currentDeviceIndex)
{
}

std::shared_ptr<PersoSharedVaultOrchestrator>
PersoSharedVaultOrchestrator::create(std::int64_t index, QString syncID, QString syncAuthCode, QString elId,
                                     QString serverId, QString secretKey, std::optional<QString> name, QString userName,
                                     std::int64_t currentDeviceIndex)
{
    auto vault = std::make_shared<PersoSharedVaultOrchestrator>(index, std::move(elId), std::move(serverId),
                                                                std::move(secretKey), syncID, std::move(syncAuthCode),
                                                                currentDeviceIndex);
    // addEvent throws without content, so the empty log must exist before the first event is
    // queued.
    vault->m_content = std::make_shared<RawPersoSharedVaultContent>(RawPersoSharedVaultContent::virgin());
    if (!name) {
        vault->addEvent(SharedVaultUniqueElementSet{});
    }
    vault->addEvent(SharedVaultNameEditionEvent{.name = name.value_or(QStringLiteral("-"))});
    vault->addEvent(SharedVaultRecipientAdditionEvent{.idx = 1, .serverId = syncID, .name = userName});
    // Replays the queue just filled: the creator's serverId equals m_syncID, so m_myRecipientIndex
    // becomes 1, and as first recipient 1 also becomes owner. nextSharedElementID and isOwner thus
    // work before anything is sent.
    vault->refreshVaultRecipientList();
    // Nothing is on disk yet, so the reference copy is empty: if the first saveChanges fails,
    // undoUnwrittenChanges takes the creation events out of the queue again.
    vault->m_fileContent = std::make_shared<const RawPersoSharedVaultContent>(RawPersoSharedVaultContent::virgin());
    vault->m_isInitialized = true;
    return vault;
}

QCoro::Task<void> PersoSharedVaultOrchestrator::initFromFile()
{
    // Keeps the object alive while the coroutine is suspended; shared_from_this throws unless a
    // shared_ptr already owns the object.
    auto self = shared_from_this();
    try {
        const std::optional<QString> text = co_await PersoSharedVaultPersistor::read(m_index, m_elId);
        if (!text) {
            m_content = std::make_shared<RawPersoSharedVaultContent>(RawPersoSharedVaultContent::virgin());
            m_recipients = {};
        } else {
            const QByteArray key = QByteArray::fromBase64(m_secretKey.toLatin1());
            auto decode = [copy = *text, key]() { return decodeSharedVaultCopy(copy, key); };
            RawPersoSharedVaultContent decoded = co_await runOnWorker(std::move(decode));
            m_content = std::make_shared<RawPersoSharedVaultContent>(std::move(decoded));
            m_unavailable = false;
            refreshVaultRecipientList();
        }
        // A separate object, not the same pointer: later edits to m_content must not alter the
        // state that undoUnwrittenChanges returns to.
        m_fileContent = std::make_shared<const RawPersoSharedVaultContent>(*m_content);
    } catch (...) {
        // Pulling the log again over it would drop the changes the copy may still hold: the copy is
        // kept as it is and the shared vault stays out of use until it is dealt with.
        m_content.reset();
        m_recipients = {};
        m_unavailable = true;
        reportExceptionInBackground(std::current_exception(),
                                    QStringLiteral("PersoSharedVaultOrchestrator.initFromFile"));
    }
    // Set after a failed load too, so this flag alone does not mean that there is content.
    m_isInitialized = true;
}

QCoro::Task<void> PersoSharedVaultOrchestrator::persistSharedVault()
{
    auto self = shared_from_this();
    // Counted from the request on: a program about to end waits for it.
    const PendingWrites::Token writing = PendingWrites::start();
    // Takes the write lock alone, so a pass that already holds m_passMutex can call this. Unlike
    // in saveChanges, a failure here leaves the changes in memory.
    auto guard = co_await m_fileWriteMutex.lock();
    co_await persistUnderLock();
}

QCoro::Task<void> PersoSharedVaultOrchestrator::saveChanges()
{
    auto self = shared_from_this();
    // Pass lock first, then write lock, the order a pass also follows when it persists. The other
    // way round, a pass waiting for the write lock and this call waiting for the pass lock would
    // block each other.
    auto passGuard = co_await m_passMutex.lock();
    const PendingWrites::Token writing = PendingWrites::start();
    auto guard = co_await m_fileWriteMutex.lock();
    std::exception_ptr failure;
    try {
        co_await persistUnderLock();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Still under both locks: neither a pass nor a waiting write may take the refused changes.
        undoUnwrittenChanges();
        ++m_refusedWrites;
        m_lastRefusal = failure;
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> PersoSharedVaultOrchestrator::persistUnderLock()
{
    auto self = shared_from_this();
    requireContent();
    // The caller must hold m_fileWriteMutex. The snapshot fixes what is written: events queued
    // while the worker encrypts or the disk write runs go into m_content only and wait for the
    // next write.
    const auto snapshot = std::make_shared<const RawPersoSharedVaultContent>(*m_content);
    const QByteArray key = QByteArray::fromBase64(m_secretKey.toLatin1());
    auto encrypt = [snapshot, key]() {
        return VornalisCryptographyV2::encryptWithSecretKey(json::dumpString(snapshot->toJson()), key);
    };
    const QString text = co_await runOnWorker(std::move(encrypt));
    co_await PersoSharedVaultPersistor::write(m_index, m_elId, text);
    // Reached only when the write succeeded, and set to the snapshot instead of the current
    // content. With 3 queued events at the snapshot and a fourth added meanwhile, m_fileContent
    // holds 3, as the file does.
    m_fileContent = snapshot;
}

void PersoSharedVaultOrchestrator::undoUnwrittenChanges()
{
    if (!m_content || !m_fileContent) {
        return;
    }
    // In place: a pass that waits for its turn works on this same content.
    const std::int64_t handedOut = m_content->lastElementIndex;
    *m_content = *m_fileContent;
    // An id already given out may be in use, so the counter does not go back. With 7 handed out
    // and 5 in the copy it stays at 7 and the next id ends in 8; taking 5 would give out 6 and 7
    // again.
    m_content->lastElementIndex = std::max(handedOut, m_fileContent->lastElementIndex);
    // Members and owners as the copy gives them, as a new start would replay them.
    m_ownerIndexes.clear();
    m_myRecipientIndex.reset();
    refreshVaultRecipientList();
}

void PersoSharedVaultOrchestrator::requireContent() const
{
    // Tested first because a failed load also leaves m_content null and would otherwise be
    // reported as a vault that is merely not loaded.
    if (m_unavailable) {
        throw SharedVaultUnavailableException(QStringLiteral("The local copy of this shared vault cannot be read"));
    }
    if (!m_content) {
        throw VaultLockedException(QStringLiteral("The shared vault is not loaded"));
    }
}

std::vector<VornalisEvent> PersoSharedVaultOrchestrator::allSharedVaultEvents() const
{
    return m_content ? eventsInLogOrder(m_content->eventList, m_content->eventQueue) : std::vector<VornalisEvent>();
}

std::size_t PersoSharedVaultOrchestrator::eventCount() const
{
    return m_content ? m_content->eventList.size() + std::size_t(m_content->eventQueue.size()) : 0;
}

void PersoSharedVaultOrchestrator::addEvent(VornalisEvent event)
{
    requireContent();
    // Members and owners are not recomputed here; after queueing an event that changes them,
    // refreshVaultRecipientList has to run, as in create.
    m_content->eventQueue.append(std::move(event));
}

QString PersoSharedVaultOrchestrator::nextSharedElementID()
{
    requireContent();
    if (!m_myRecipientIndex) {
        throw ModelStateError(QStringLiteral("This vault is not a member of the shared vault"));
    }
    // Raised before use, so each call gets a new number. Recipient 2 on device 3 with the counter
    // at 4 gets "2_3_5"; the two leading parts keep ids made by other members or devices apart.
    ++m_content->lastElementIndex;
    return QString::number(*m_myRecipientIndex) + QLatin1Char('_') + QString::number(m_currentDeviceIndex)
        + QLatin1Char('_') + QString::number(m_content->lastElementIndex);
}

bool PersoSharedVaultOrchestrator::isRecipientOwner(std::int64_t idx) const { return m_ownerIndexes.contains(idx); }

bool PersoSharedVaultOrchestrator::isOwner() const
{
    return m_myRecipientIndex && isRecipientOwner(*m_myRecipientIndex);
}

// Rebuilds the members by replaying all events into a local list that replaces m_recipients at the
// end. Owners are updated in place: additions of 1 and 2, ownership given to 2 and withdrawn from
// 1 leave 2 as the only owner.
void PersoSharedVaultOrchestrator::refreshVaultRecipientList()
{
    QList<PersoSharedVaultRecipient> recipients;
    bool firstRecipient = true;
    auto visit = [&](const VornalisEvent& event) {
        if (const auto* added = event.as<SharedVaultRecipientAdditionEvent>()) {
            recipients.append(PersoSharedVaultRecipient{added->idx, added->name, added->serverId});
            if (added->serverId == m_syncID) {
                // A vault added more than once ends up with the index of its latest addition.
                m_myRecipientIndex = added->idx;
            }
            // create queues no ownership event for the creator: the first addition implies it. The
            // contains check keeps entries unique when events are replayed over an earlier result.
            if (firstRecipient && !m_ownerIndexes.contains(added->idx)) {
                m_ownerIndexes.append(added->idx);
            }
            firstRecipient = false;
        } else if (const auto* removed = event.as<SharedVaultRecipientRemovalEvent>()) {
            recipients.removeIf([&](const PersoSharedVaultRecipient& r) { return r.idx == removed->idx; });
        } else if (const auto* given = event.as<GiveSharedVaultOwnershipEvent>()) {
            if (!m_ownerIndexes.contains(given->idx)) {
                m_ownerIndexes.append(given->idx);
            }
        } else if (const auto* withdrawn = event.as<RemoveSharedVaultOwnershipEvent>()) {
            m_ownerIndexes.removeAll(withdrawn->idx);
        }
    };
    if (m_content) {
        // Confirmed events come first, in index order; queued ones have no server index yet and
        // count as newer, so a pending removal already takes effect here.
        for (const auto& [index, event] : m_content->eventList) {
            visit(event);
        }
        for (const VornalisEvent& event : m_content->eventQueue) {
            visit(event);
        }
    }
    m_recipients = std::move(recipients);
}

QCoro::Task<void> PersoSharedVaultOrchestrator::cleanUpRemovedSharedVault(std::int64_t index, QString elId,
                                                                          QString syncID, QString syncAuthCode,
                                                                          std::int64_t currentDeviceIndex,
                                                                          QString serverId)
{
    try {
        // The id is used to find the file, so it is checked before hasFile or deleteFile gets it.
        if (!ElementIDX::isSafeSharedVaultElementId(elId)) {
            throw InvalidSharedVaultElementIdException(QStringLiteral("A shared vault element id cannot name a file"));
        }
        // The file doubles as a reminder that the server has not been told. It goes last: were it
        // deleted first and the request then failed, the next call would find no file and skip the
        // acknowledgement.
        if (PersoSharedVaultPersistor::hasFile(index, elId)) {
            co_await ServiceLocator::instance().requireVornalisApi().acknowledgeSharedVaultRevocation(
                syncID, syncAuthCode, currentDeviceIndex, serverId);
        }
        co_await PersoSharedVaultPersistor::deleteFile(index, elId);
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("cleanUpRemovedSharedVault"));
    }
}

QCoro::Task<void> PersoSharedVaultOrchestrator::cleanUpForRemoval()
{
    auto self = shared_from_this();
    co_await cleanUpRemovedSharedVault(m_index, m_elId, m_syncID, m_syncAuthCode, m_currentDeviceIndex, m_serverId);
}

} // namespace vornalis
