// The shared vaults that un-shares emptied: they leave the vault's view at once, and are deleted
// on the server once the vault they were emptied into is uploaded. Whatever the server does, the
// credential ends once on the user's side: in the vault when the deletion is made, in its shared
// vault when the server refuses it (the un-share is taken back), and in its shared vault as well
// when an un-share that only memory kept was cut in half and lost at a lock.
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"

#include "business_logic/business_state/pro_vault/pro_vault_offline_cache.h"
#include "business_logic/business_state/shared_vault/pro_shared_vault_methods.h"
#include "business_logic/external_models/pro_content_element_events.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace vornalis {

namespace {

const QString kDeletionsContext = QStringLiteral("ProVaultOrchestrator.unsentChanges");

// Whether the event removes a credential (the un-share's removal from its shared vault).
bool removesCredential(const VornalisEvent& event)
{
    return event.is<InternetAccountDeletionEvent>() || event.is<SecureCodeDeletionEvent>()
        || event.is<ConnectorAccountDeletionEvent>();
}

// The element a deletion of a credential removes.
QString deletedElement(const VornalisEvent& event)
{
    if (const auto* account = event.as<InternetAccountDeletionEvent>()) {
        return account->elId;
    }
    if (const auto* code = event.as<SecureCodeDeletionEvent>()) {
        return code->elId;
    }
    const auto* connector = event.as<ConnectorAccountDeletionEvent>();
    return connector ? connector->elId : QString();
}

// Whether the event removes the credential `id`.
bool removesCredential(const VornalisEvent& event, const QString& id)
{
    return removesCredential(event) && deletedElement(event) == id;
}

// The credential of the vault under `id`, of whichever kind; nothing when the vault holds none.
std::optional<SharedCredentialDTO> credentialIn(const RawProVaultContent& c, const QString& id)
{
    if (const auto* account = pro_content::findById(c.internetAccountList, id)) {
        return *account;
    }
    if (const auto* code = pro_content::findById(c.secureCodeList, id)) {
        return *code;
    }
    if (const auto* connector = pro_content::findById(c.connectorAccountList, id)) {
        return *connector;
    }
    return std::nullopt;
}

// The folder of the vault's credential `id`, of whichever kind; nothing when the vault holds none.
std::optional<QString> folderOfCredential(const RawProVaultContent& c, const QString& id)
{
    const std::optional<SharedCredentialDTO> credential = credentialIn(c, id);
    if (!credential) {
        return std::nullopt;
    }
    return std::visit([](const auto& element) { return element.parentID; }, *credential);
}

// The removal of the credential from the content that holds it (a shared vault's, under its inner
// identifier, or the vault's).
VornalisEvent removalOf(const SharedCredentialDTO& credential)
{
    return std::visit(
        [](const auto& element) -> VornalisEvent {
            using T = std::decay_t<decltype(element)>;
            if constexpr (std::is_same_v<T, InternetAccountDTO>) {
                return InternetAccountDeletionEvent{.elId = element.id};
            } else if constexpr (std::is_same_v<T, SecureCodeDTO>) {
                return SecureCodeDeletionEvent{.elId = element.id};
            } else {
                return ConnectorAccountDeletionEvent{.elId = element.id};
            }
        },
        credential);
}

// The deletion of the vault's credential `id`, of whichever kind; nothing when the vault holds none.
// Only the element goes: a partner account's shared one keeps using the partner's account.
std::optional<VornalisEvent> deletionOfCredential(const RawProVaultContent& c, const QString& id)
{
    const std::optional<SharedCredentialDTO> credential = credentialIn(c, id);
    return credential ? std::optional<VornalisEvent>(removalOf(*credential)) : std::nullopt;
}

// Whether two shared credentials hold the same values, whatever their identifiers and folders.
bool sameValues(const SharedCredentialDTO& one, const SharedCredentialDTO& other)
{
    return std::visit(
        [](const auto& first, const auto& second) {
            using T = std::decay_t<decltype(first)>;
            if constexpr (std::is_same_v<T, std::decay_t<decltype(second)>>) {
                T aligned = second;
                aligned.id = first.id;
                aligned.parentID = first.parentID;
                return aligned == first;
            } else {
                return false;
            }
        },
        one, other);
}

// The folder the vault places the shared vault in (its top level when it places it nowhere).
QString placementIn(const RawProVaultContent& c, std::int64_t sharedVaultId)
{
    if (const auto& placements = c.sharedVaultParentMap) {
        const auto found = placements->find(QString::number(sharedVaultId));
        return found != placements->end() ? found->second : QString(kRootFolderId);
    }
    return kRootFolderId;
}

// The vault's credential that holds the values of `credential` (every field but identifier and
// folder): in `folder`, or else in any folder; nothing when the vault holds none.
std::optional<QString> twinIn(const RawProVaultContent& c, const SharedCredentialDTO& credential, const QString& folder)
{
    return std::visit(
        [&](const auto& element) -> std::optional<QString> {
            using T = std::decay_t<decltype(element)>;
            if constexpr (std::is_same_v<T, InternetAccountDTO>) {
                return pro_content::twinInAnyFolder(c.internetAccountList, element, folder);
            } else if constexpr (std::is_same_v<T, SecureCodeDTO>) {
                return pro_content::twinInAnyFolder(c.secureCodeList, element, folder);
            } else {
                return pro_content::twinInAnyFolder(c.connectorAccountList, element, folder);
            }
        },
        credential);
}

} // namespace

void ProVaultOrchestrator::deleteSharedVaultAfterSynchronisation(std::int64_t sharedVaultId)
{
    requireUnlocked();
    m_unshareRefusals.erase(sharedVaultId);
    hideEmptiedSharedVault(sharedVaultId);
    publishUnsentChanges();
}

void ProVaultOrchestrator::hideEmptiedSharedVault(std::int64_t sharedVaultId)
{
    if (std::shared_ptr<ProSharedVault> emptied = sharedVault(sharedVaultId)) {
        // The un-share's removal of its credential, queued last, is never sent: the deletion
        // takes the whole shared vault, and a refused one leaves the credential there. What was
        // queued before it goes ahead of the vault's copy.
        const QList<VornalisEvent> queued = emptied->unsentEvents();
        if (!queued.isEmpty() && removesCredential(queued.last())) {
            emptied->takeLastUnsentEvent();
        }
        // An un-share of an earlier session: its copy is the one it recorded, known by its
        // identifier even where it was deleted since; one an earlier version made without a record
        // is the vault's credential that holds what the shared vault holds.
        if (const auto paired = m_keptUnshareCopies.find(sharedVaultId);
            paired != m_keptUnshareCopies.end() && !m_unshareCopies.contains(sharedVaultId)) {
            m_unshareCopies[sharedVaultId] = paired->second;
        }
        if (!m_unshareCopies.contains(sharedVaultId)) {
            if (const std::optional<VornalisEvent> deletion = deletionOfCopy(sharedVaultId, *emptied)) {
                m_unshareCopies[sharedVaultId] = deletedElement(*deletion);
            }
        }
        if (const std::optional<SharedCredentialDTO> onServer = emptied->soleCredentialOnServer()) {
            m_unsharedAsOnServer.emplace(sharedVaultId, *onServer);
        }
        m_sharedVaultsBeingDeleted.emplace_back(sharedVaultId, std::move(emptied));
    }
    removeSharedVault(sharedVaultId);
    m_unsent.addSharedVaultToDelete(sharedVaultId);
}

std::exception_ptr ProVaultOrchestrator::takeUnshareRefusal(std::int64_t sharedVaultId)
{
    const auto found = m_unshareRefusals.find(sharedVaultId);
    if (found == m_unshareRefusals.end()) {
        return nullptr;
    }
    std::exception_ptr refusal = found->second;
    m_unshareRefusals.erase(found);
    return refusal;
}

std::exception_ptr ProVaultOrchestrator::takeUnsaidUnshareRefusal()
{
    return std::exchange(m_unshareRefusalUnsaid, nullptr);
}

std::exception_ptr ProVaultOrchestrator::withUnsaidUnshareRefusal(std::exception_ptr failure, const QString& context)
{
    std::exception_ptr refused = takeUnsaidUnshareRefusal();
    if (!refused) {
        return failure;
    }
    if (failure && failure != refused) {
        reportExceptionInBackground(failure, context);
    }
    return refused;
}

QCoro::Task<std::optional<std::exception_ptr>> ProVaultOrchestrator::finishSharedVaultDeletions()
{
    auto self = shared_from_this();
    const std::uint64_t epoch = m_lockEpoch;
    auto api = m_proApi;
    const QList<std::int64_t> toDelete = m_unsent.sharedVaultsToDelete();
    if (toDelete.isEmpty() || !m_content || !api->hasMasterPassword()) {
        co_return std::nullopt;
    }
    std::optional<std::exception_ptr> takenBack;
    QList<std::int64_t> shownAgain;
    for (const std::int64_t id : toDelete) {
        if (m_unsharesUndoneElsewhere.erase(id) > 0) {
            // Deleting it now would take the credential from everywhere: the un-share stays undone.
            const std::optional<ProSharedVaultRemoteData> kept =
                co_await ProSharedVaultMethods::sharedVaultStillShown(api, id);
            requireNotLockedSince(epoch);
            if (kept) {
                m_unshareCopies.erase(id);
                m_sharesLostAtLock.erase(id);
                m_keptUnshareCopies.erase(id);
                takeBackUnshare(*kept, nullptr);
                m_unshareRefusals.erase(id);
                m_unsent.removeSharedVaultToDelete(id);
                co_await keepUnsentChanges();
                requireNotLockedSince(epoch);
                continue;
            }
        }
        std::exception_ptr refusal;
        try {
            co_await api->deleteSharedVaultData(id);
        } catch (...) {
            refusal = std::current_exception();
        }
        requireNotLockedSince(epoch);
        if (refusal && !isA<UnexpectedApiResult>(refusal)) {
            // The server out of reach, or refusing this device: the deletion waits.
            std::rethrow_exception(refusal);
        }
        std::optional<ProSharedVaultRemoteData> stillShown;
        if (refusal) {
            reportExceptionInBackground(refusal, kDeletionsContext);
            stillShown = co_await ProSharedVaultMethods::sharedVaultStillShown(api, id);
            requireNotLockedSince(epoch);
        }
        if (stillShown && m_sharesLostAtLock.contains(id)) {
            // A lost share's take-back the server refuses (a colleague withdrew the manager right):
            // the share said lost is taken back all the same, as one judged without the right.
            // Nothing of the vault is deleted for it: the credential stays where the user sees it.
            giveUpCopyOfLostShare(id, *showHiddenSharedVaultAgain(*stillShown));
            m_unshareCopies.erase(id);
            m_keptUnshareCopies.erase(id);
        } else if (stillShown) {
            // Refused while the user still sees it (a colleague withdrew the manager right): the
            // credential stays in its shared vault, and only there.
            takeBackUnshare(*stillShown, refusal);
            takenBack = takenBack ? *takenBack : refusal;
            shownAgain.append(id);
        } else {
            std::erase_if(m_sharedVaultsBeingDeleted, [id](const auto& entry) { return entry.first == id; });
            m_unshareCopies.erase(id);
            m_sharesLostAtLock.erase(id);
            m_keptUnshareCopies.erase(id);
        }
        m_unsent.removeSharedVaultToDelete(id);
        // The server is done with it: a copy that cannot be updated now is only reported, like any
        // copy written after the server took a change.
        std::exception_ptr copyFailure;
        try {
            if (!stillShown) {
                co_await ProVaultOfflineCache::removeProSharedVaultOfflineCache(m_allowedOffline.value_or(false), id,
                                                                                vaultIndex());
            }
        } catch (...) {
            copyFailure = std::current_exception();
        }
        if (copyFailure) {
            reportExceptionInBackground(copyFailure, kDeletionsContext);
        }
        co_await keepUnsentChanges();
        requireNotLockedSince(epoch);
    }
    if (takenBack) {
        // The vault's copies leave the server.
        auto guard = co_await m_synchroMutex.lock();
        co_await synchroniseUnderLock(false);
    }
    for (const std::int64_t id : shownAgain) {
        // A copy shared again meanwhile: the shared vault shown again gives up the credential the
        // later share holds (carryCopyBack). Sent now, before the refusal ends this synchronisation:
        // left for the next, a kill or a lock first would leave the credential in both.
        const std::shared_ptr<ProSharedVault> shown = sharedVault(id);
        if (!shown || shown->unsentEvents().isEmpty()) {
            continue;
        }
        std::exception_ptr pushFailure;
        try {
            co_await launchProSharedVaultSynchro(id);
        } catch (...) {
            pushFailure = std::current_exception();
        }
        requireNotLockedSince(epoch);
        if (pushFailure) {
            // It waits in that shared vault's queue: the refusal is what this synchronisation says.
            reportExceptionInBackground(pushFailure, kDeletionsContext);
        }
    }
    co_return takenBack;
}

std::shared_ptr<ProSharedVault> ProVaultOrchestrator::showHiddenSharedVaultAgain(const ProSharedVaultRemoteData& record)
{
    const std::int64_t id = record.id;
    std::shared_ptr<ProSharedVault> shown = proSharedVaultServices().fromRemoteData(record, m_content->sharingKeyPair);
    std::shared_ptr<ProSharedVault> hidden;
    for (const auto& [emptied, sharedVault] : m_sharedVaultsBeingDeleted) {
        hidden = emptied == id ? sharedVault : hidden;
    }
    std::erase_if(m_sharedVaultsBeingDeleted, [id](const auto& entry) { return entry.first == id; });
    if (hidden) {
        // What was queued in it before it was hidden and not sent yet still goes.
        shown->restoreUnsentEvents(hidden->unsentEvents(), hidden->unansweredUploads());
    }
    addSharedVault(shown);
    return shown;
}

void ProVaultOrchestrator::giveUpCopyOfLostShare(std::int64_t sharedVaultId, ProSharedVault& sharedVault)
{
    if (const std::optional<SharedCredentialDTO> credential = sharedVault.soleCredential()) {
        sharedVault.addPendingEvent(removalOf(*credential));
    }
    m_sharesTakenBack.insert(sharedVaultId);
}

bool ProVaultOrchestrator::givesUpCopyUnlessManaged(ProSharedVault& sharedVault)
{
    if (sharedVault.isManager()) {
        return false;
    }
    if (const std::optional<SharedCredentialDTO> credential = sharedVault.soleCredential()) {
        sharedVault.addPendingEvent(removalOf(*credential));
    }
    return true;
}

void ProVaultOrchestrator::takeBackUnshare(const ProSharedVaultRemoteData& record, std::exception_ptr refusal)
{
    const std::int64_t id = record.id;
    std::shared_ptr<ProSharedVault> shown = showHiddenSharedVaultAgain(record);
    const std::optional<VornalisEvent> deletion = deletionOfCopy(id, *shown);
    if (deletion && m_sharesLostAtLock.erase(id) > 0) {
        // A share said lost whose shared vault the server keeps all the same: the share stands,
        // made again from the credential the vault holds, so that the shared vault stands where
        // the credential was and holds it as it is now.
        const QString copyId = deletedElement(*deletion);
        m_unshareCopies[id] = copyId;
        queueEvent(SharedVaultMoveToFolder{.sharedVaultId = QString::number(id),
                                           .elId = folderOfCredential(*m_content, copyId).value_or(kRootFolderId)});
    }
    // The copy carries what was done to it since into the shared vault; one that no longer exists
    // takes the credential with it.
    if (carryCopyBack(id, *shown)) {
        showPendingChanges();
    } else if (deletion) {
        m_pendingEvents.append(*deletion);
        showPendingChanges();
    } else if (const std::optional<SharedCredentialDTO> credential = shown->soleCredential();
               credential && m_unsharesSharedAgain.contains(id)) {
        // Its copy left the vault with a later share, which holds the credential now, whether or
        // not a pair still names that copy: the shared vault gives its own up.
        shown->addPendingEvent(removalOf(*credential));
        showPendingChanges();
    }
    // Carried back, the copy stays paired until the vault's upload takes it out (see
    // forgetCopiesCarriedBack): a lock or a kill before that leaves it on the server beside its
    // shared vault, edited, and only the pair tells the next unlock that the two are one
    // credential, so that it takes the un-share back once more.
    const auto copy = m_unshareCopies.find(id);
    if (copy != m_unshareCopies.end()
        && std::any_of(m_pendingEvents.begin(), m_pendingEvents.end(),
                       [&copy](const auto& event) { return removesCredential(event, copy->second); })) {
        m_keptUnshareCopies[id] = copy->second;
    } else {
        m_keptUnshareCopies.erase(id);
    }
    m_unshareCopies.erase(id);
    if (refusal && !m_unshareRefusalUnsaid) {
        m_unshareRefusalUnsaid = refusal;
    }
    m_unshareRefusals[id] = std::move(refusal);
}

void ProVaultOrchestrator::forgetCopiesCarriedBack(const QList<VornalisEvent>& leaving)
{
    std::erase_if(m_keptUnshareCopies, [this, &leaving](const auto& pair) {
        return !m_unsent.sharedVaultsToDelete().contains(pair.first)
            && std::any_of(leaving.begin(), leaving.end(),
                           [&pair](const VornalisEvent& event) { return removesCredential(event, pair.second); });
    });
}

bool ProVaultOrchestrator::unsharePairsBehindOnDisk() const
{
    return std::any_of(m_keptUnshareCopies.begin(), m_keptUnshareCopies.end(), [this](const auto& pair) {
        const auto& [id, copyId] = pair;
        const std::optional<QString> held = copyTheServerMayHold(copyId);
        if (!held) {
            return false;
        }
        if (m_sharesOnDisk) {
            const auto onDisk = m_sharesOnDisk->unshareCopies.find(id);
            if (onDisk != m_sharesOnDisk->unshareCopies.end() && onDisk->second == *held) {
                return false;
            }
        }
        // A copy that still holds what its shared vault holds is found again without the pair; the
        // next unlock knows the shared vault as the server holds it, so an edit of it that never
        // reached the server (refused, or behind other changes) leaves the copy unrecognisable.
        for (const auto& [emptiedId, emptied] : m_sharedVaultsBeingDeleted) {
            if (emptiedId == id) {
                const std::optional<VornalisEvent> twin = deletionOfTwin(id, *emptied);
                const std::optional<SharedCredentialDTO> shown = emptied->soleCredential();
                const std::optional<SharedCredentialDTO> onServer = emptied->soleCredentialOnServer();
                return !twin || deletedElement(*twin) != copyId || !shown || !onServer
                    || !sameValues(*shown, *onServer);
            }
        }
        return true;
    });
}

bool ProVaultOrchestrator::carryCopyBack(std::int64_t sharedVaultId, const ProSharedVault& sharedVault)
{
    const auto copy = m_unshareCopies.find(sharedVaultId);
    const std::optional<SharedCredentialDTO> credential = sharedVault.soleCredential();
    if (copy == m_unshareCopies.end() || !credential || !m_content) {
        return false;
    }
    const QString& copyId = copy->second;
    const auto [kind, credentialId] = std::visit(
        [](const auto& element) {
            using T = std::decay_t<decltype(element)>;
            if constexpr (std::is_same_v<T, InternetAccountDTO>) {
                return std::pair(MovedKind::internetAccount, element.id);
            } else if constexpr (std::is_same_v<T, SecureCodeDTO>) {
                return std::pair(MovedKind::secureCode, element.id);
            } else {
                return std::pair(MovedKind::connectorAccount, element.id);
            }
        },
        *credential);
    if (!folderOfCredential(*m_content, copyId)) {
        // Deleted since (here, or on another device): the credential it stood for goes with it.
        removeMovedSource(kind, stateID(sharedVaultId, credentialId));
        return true;
    }
    // The copy holds every change made since the un-share: it takes the credential's place in the
    // shared vault, which the vault is uploaded without only once the shared vault holds it. The
    // copy is read from the state, built again here with the changes queued since it last was.
    // Moved while its shared vault was hidden (the vault, opened from its offline copy, showed the
    // copy alone), the credential is where the user last saw it: its shared vault stands there.
    // Moved in the session that lost the un-share, the move goes with the un-share.
    const QString folder = *folderOfCredential(*m_content, copyId);
    const SharedVaultMoveToFolder* queued = queuedPlacement(sharedVaultId);
    const QString placed = queued ? queued->elId : placementIn(*m_content, sharedVaultId);
    if (folder != placed && m_hiddenUntilJudged.contains(sharedVaultId)) {
        m_pendingEvents.append(
            SharedVaultMoveToFolder{.sharedVaultId = QString::number(sharedVaultId), .elId = folder});
    }
    rebuildFullState();
    queueCredentialMove(kind, copyId, stateID(sharedVaultId, kRootFolderId));
    removeMovedSource(kind, stateID(sharedVaultId, credentialId));
    return true;
}

QCoro::Task<void> ProVaultOrchestrator::sendEditsOfEmptiedSharedVaults()
{
    auto self = shared_from_this();
    const std::uint64_t epoch = m_lockEpoch;
    auto api = m_proApi;
    const SharedVaultMap emptied = m_sharedVaultsBeingDeleted;
    for (const auto& [id, sharedVault] : emptied) {
        if (sharedVault->unsentEvents().isEmpty()) {
            continue;
        }
        std::exception_ptr failure;
        try {
            auto keepQueues = [self, epoch](bool remembering) {
                return self->keepBeforeUploadSince(remembering, epoch);
            };
            co_await sharedVault->synchroniseSharedVault(api, m_passwordOccurrences, keepQueues);
        } catch (...) {
            failure = std::current_exception();
        }
        requireNotLockedSince(epoch);
        if (failure && !isRefusedByServer(failure)) {
            // The server out of reach: the copy waits with them.
            std::rethrow_exception(failure);
        }
        if (failure) {
            // Refused (the user no longer a member...): the deletion of the shared vault settles it.
            reportExceptionInBackground(failure, kDeletionsContext);
        }
        co_await keepUnsentChanges();
        requireNotLockedSince(epoch);
    }
}

std::optional<VornalisEvent> ProVaultOrchestrator::deletionOfCopy(std::int64_t sharedVaultId,
                                                                  const ProSharedVault& sharedVault) const
{
    const std::optional<SharedCredentialDTO> credential = sharedVault.soleCredential();
    if (!credential || !m_content) {
        return std::nullopt;
    }
    bool paired = false;
    for (const std::map<std::int64_t, QString>* pairs : {&m_unshareCopies, &m_keptUnshareCopies, &m_shareOriginals}) {
        if (const auto pair = pairs->find(sharedVaultId); pair != pairs->end()) {
            // Paired when the share or the un-share was made: whatever its values are now. A copy
            // the vault does not hold (lost with its upload) leaves the share's original.
            if (std::optional<VornalisEvent> deletion = deletionOfCredential(*m_content, pair->second)) {
                return deletion;
            }
            paired = true;
        }
    }
    return paired ? std::nullopt : deletionOfTwin(sharedVaultId, sharedVault);
}

std::optional<VornalisEvent> ProVaultOrchestrator::deletionOfTwin(std::int64_t sharedVaultId,
                                                                  const ProSharedVault& sharedVault) const
{
    const std::optional<SharedCredentialDTO> credential = sharedVault.soleCredential();
    if (!credential || !m_content) {
        return std::nullopt;
    }
    // The sole credential shows where its shared vault is placed; the copy went there, and may
    // have been moved since.
    const std::optional<QString> twin = twinIn(*m_content, *credential, placementIn(*m_content, sharedVaultId));
    if (!twin) {
        return std::nullopt;
    }
    return deletionOfCredential(*m_content, *twin);
}

QList<VornalisEvent> ProVaultOrchestrator::copiesOfEarlierUnsharesIn(const RawProVaultContent& fresh,
                                                                     const IdRemapping& recognised) const
{
    QList<VornalisEvent> deletions;
    for (const auto& [id, emptied] : m_sharedVaultsBeingDeleted) {
        const auto copy = m_unshareCopies.find(id);
        // The credential as the earlier attempt copied it: what the server gave when the un-share
        // was made again, whatever was changed in the shared vault before or since (the queued
        // copy holds that).
        const auto unshared = m_unsharedAsOnServer.find(id);
        if (copy == m_unshareCopies.end() || unshared == m_unsharedAsOnServer.end() || !m_content
            || recognised.contains(copy->second) || !createdByQueue(copy->second)) {
            continue;
        }
        const SharedCredentialDTO& credential = unshared->second;
        const QString folder = folderOfCredential(*m_content, copy->second).value_or(kRootFolderId);
        const std::optional<QString> twin = twinIn(fresh, credential, folder);
        // One this device already shows as it is stands beside the copy, as the user saw it.
        const std::optional<SharedCredentialDTO> shownHere = twin ? credentialIn(*m_content, *twin) : std::nullopt;
        const bool alreadyShown = shownHere && sameValues(*shownHere, credential) && !createdByQueue(*twin);
        const std::optional<VornalisEvent> deletion = twin ? deletionOfCredential(fresh, *twin) : std::nullopt;
        if (deletion && !alreadyShown && !deletions.contains(*deletion)) {
            deletions.append(*deletion);
        }
    }
    return deletions;
}

void ProVaultOrchestrator::rememberSharesLostAtLock()
{
    if (unsentChangesLostAtLock()) {
        for (const std::int64_t id : m_sharesToPlace) {
            if (queuedPlacement(id)) {
                m_sharesLostAtLock.insert(id);
            }
        }
        // A share of an un-share's copy, both lost here.
        for (const auto& [id, original] : m_shareOriginals) {
            const std::optional<std::int64_t> unshared = unshareOfQueuedCopy(original, id);
            if (unshared && m_sharesLostAtLock.contains(id)) {
                pairWithEarlierUnshare(id, *unshared);
            }
        }
    }
    m_sharesToPlace.clear();
}

std::optional<std::int64_t> ProVaultOrchestrator::unshareOfQueuedCopy(const QString& credentialId,
                                                                      std::int64_t sharedVaultId) const
{
    return createdByQueue(credentialId) ? unshareOfCopy(credentialId, sharedVaultId) : std::nullopt;
}

std::optional<std::int64_t> ProVaultOrchestrator::unshareOfCopy(const QString& credentialId,
                                                                std::int64_t sharedVaultId) const
{
    for (const auto& [unshared, copy] : m_unshareCopies) {
        if (copy == credentialId && unshared != sharedVaultId && m_unsent.sharedVaultsToDelete().contains(unshared)) {
            return unshared;
        }
    }
    // An un-share an earlier session left half done, its shared vault hidden until the server
    // judges it: the user sees the copy alone, and shares it as the credential.
    for (const auto& [unshared, copy] : m_keptUnshareCopies) {
        if (copy == credentialId && unshared != sharedVaultId && m_hiddenUntilJudged.contains(unshared)) {
            return unshared;
        }
    }
    return std::nullopt;
}

void ProVaultOrchestrator::pairWithEarlierUnshare(std::int64_t sharedVaultId, std::int64_t unshared)
{
    // The copy goes with the queue, and the credential it stood for is the un-shared vault's, or
    // that vault's own original.
    m_resharesLostAtLock[sharedVaultId] = unshared;
    if (const auto before = m_shareOriginals.find(unshared); before != m_shareOriginals.end()) {
        m_shareOriginals[sharedVaultId] = before->second;
    }
}

std::set<std::int64_t> ProVaultOrchestrator::sharesSupersededByReshares()
{
    std::set<std::int64_t> superseded;
    for (const auto& [id, unshared] : std::exchange(m_resharesLostAtLock, {})) {
        const std::shared_ptr<ProSharedVault> later = sharedVault(id);
        const std::shared_ptr<ProSharedVault> earlier = sharedVault(unshared);
        const std::optional<SharedCredentialDTO> credential = later ? later->soleCredential() : std::nullopt;
        const std::optional<SharedCredentialDTO> before = earlier ? earlier->soleCredential() : std::nullopt;
        if (!credential || !before || !m_sharesLostAtLock.contains(id)) {
            continue;
        }
        // Placed by an upload whose answer was lost, the later share reached the server with the
        // un-share's copy: the un-share was made there, and its shared vault is the one to go.
        const bool laterPlaced =
            m_content->sharedVaultParentMap && m_content->sharedVaultParentMap->contains(QString::number(id));
        if (sameValues(*before, *credential) && !laterPlaced) {
            // The un-shared vault holds it as it was shared again: the later share is taken back.
            superseded.insert(id);
        } else {
            // Edited since it was shared again, or shared again on the server: the later share
            // holds it as the user last saw it.
            // The un-shared vault leaves the view; one whose manager right a colleague withdrew
            // (the server would refuse its deletion) gives up its copy instead.
            superseded.insert(unshared);
            if (!m_sharesLostAtLock.contains(unshared) && !m_unsent.sharedVaultsToDelete().contains(unshared)
                && !givesUpCopyUnlessManaged(*earlier)) {
                hideEmptiedSharedVault(unshared);
            }
        }
    }
    return superseded;
}

bool ProVaultOrchestrator::twinWhereShared(std::int64_t sharedVaultId, const ProSharedVault& sharedVault,
                                           const QString& copyId) const
{
    const std::optional<SharedCredentialDTO> credential = sharedVault.soleCredential();
    const std::optional<SharedCredentialDTO> copy = credentialIn(*m_content, copyId);
    return credential && copy && sameValues(*copy, *credential)
        && folderOfCredential(*m_content, copyId) == placementIn(*m_content, sharedVaultId);
}

bool ProVaultOrchestrator::sharedAsItWas(std::int64_t sharedVaultId, const ProSharedVault& sharedVault) const
{
    const std::optional<VornalisEvent> original = deletionOfCopy(sharedVaultId, sharedVault);
    // Hidden while the vault was opened offline, the shared vault of a share left its credential to
    // the vault: what the user changed there since is what the user saw, and what stands. So does
    // what the user changed of it while the share was not judged (changes set aside for the former
    // password). Not so for an un-share's copy: the user saw it un-shared, and taking the un-share
    // back would carry its changes into the shared vault without a word; finished, the un-share
    // leaves it as seen, or is refused, and says so.
    if ((original && m_hiddenUntilJudged.contains(sharedVaultId) && !m_keptUnshareCopies.contains(sharedVaultId))
        || m_originalsChangedUnjudged.contains(sharedVaultId)) {
        return true;
    }
    const std::optional<VornalisEvent> twin = deletionOfTwin(sharedVaultId, sharedVault);
    return original && twin && deletedElement(*original) == deletedElement(*twin);
}

void ProVaultOrchestrator::letShareStand(std::int64_t sharedVaultId, const ProSharedVault& sharedVault)
{
    const std::optional<VornalisEvent> original = deletionOfCopy(sharedVaultId, sharedVault);
    // Where the share was to stand: its shared vault holds the credential as it was shared, with
    // every change made before. Without that folder (the changes that lost the share may have
    // made it), where the original stands. A placement a deactivation dropped goes there only
    // where the original still stands: else the changes told dropped had moved it, and the share
    // stands unplaced, as the server holds it.
    QString folder = kRootFolderId;
    const std::optional<QString> originalFolder =
        original ? folderOfCredential(*m_content, deletedElement(*original)) : std::nullopt;
    std::optional<QString> droppedFolder;
    if (const auto dropped = m_droppedPlacements.find(sharedVaultId); dropped != m_droppedPlacements.end()) {
        droppedFolder = dropped->second;
    }
    // A placement recorded for a share neither lost nor waiting in the queue waited in kept changes
    // that are gone: a deactivation dropped them while the disk refused to take the placement out
    // of the shares file. It is as dropped.
    const auto recorded = m_sharePlacements.find(sharedVaultId);
    const bool recordedStillKept = recorded != m_sharePlacements.end()
        && (queuedPlacement(sharedVaultId) || m_sharesLostAtLock.contains(sharedVaultId));
    if (recorded != m_sharePlacements.end() && !recordedStillKept) {
        droppedFolder = recorded->second;
    }
    if (recordedStillKept
        && (recorded->second == kRootFolderId || pro_content::findById(m_content->folderList, recorded->second))) {
        folder = recorded->second;
    } else if (originalFolder && (!droppedFolder || *droppedFolder == *originalFolder)) {
        folder = *originalFolder;
    }
    // Also while the vault is being opened: queued as the unlock's other take-backs are.
    m_pendingEvents.append(SharedVaultMoveToFolder{.sharedVaultId = QString::number(sharedVaultId), .elId = folder});
    if (original) {
        m_pendingEvents.append(*original);
    }
    showPendingChanges();
    m_keptUnshareCopies.erase(sharedVaultId);
    // Made again, the share waits for its placement as any share does: lost once more (a kill, a
    // lock), it is judged once more.
    m_sharesToPlace.insert(sharedVaultId);
    m_sharePlacements[sharedVaultId] = folder;
    m_droppedPlacements.erase(sharedVaultId);
}

std::set<std::int64_t> ProVaultOrchestrator::unjudgedShares() const
{
    std::set<std::int64_t> unjudged = m_hiddenUntilJudged;
    unjudged.insert(m_sharesLostAtLock.begin(), m_sharesLostAtLock.end());
    return unjudged;
}

std::set<std::int64_t> ProVaultOrchestrator::sharesHiddenUntilSetAsideTaken() const
{
    std::set<std::int64_t> hidden;
    if (!m_unsent.holdsSetAside() || !m_content) {
        return hidden;
    }
    // Shown before, such a share would stand at the top level, where the user never put it.
    const auto& placements = m_content->sharedVaultParentMap;
    for (const std::int64_t id : m_sharesLostAtLock) {
        if (sharedVault(id) && !(placements && placements->contains(QString::number(id)))) {
            hidden.insert(id);
        }
    }
    return hidden;
}

void ProVaultOrchestrator::reserveIdsOfLostOriginals()
{
    for (const std::int64_t id : m_sharesLostAtLock) {
        if (const auto original = m_shareOriginals.find(id); original != m_shareOriginals.end()) {
            m_content->takeUnusedId(original->second);
        }
    }
}

std::map<std::int64_t, bool> ProVaultOrchestrator::unjudgedSharesOfChangedOriginals() const
{
    std::map<std::int64_t, bool> changed;
    for (const std::int64_t id : unjudgedShares()) {
        const auto original = m_shareOriginals.find(id);
        // With its placement queued (changes set aside for the former password held it), the
        // removal of the original is the share's own: the upload makes the share whole.
        if (original == m_shareOriginals.end() || queuedPlacement(id)) {
            continue;
        }
        for (const VornalisEvent& event : m_pendingEvents) {
            const std::optional<EditionEvent> edition = event.asEditionEvent();
            if (removesCredential(event, original->second)) {
                changed[id] = true;
            } else if (edition && edition->elId == original->second) {
                changed.emplace(id, false);
            }
        }
    }
    return changed;
}

bool ProVaultOrchestrator::takeBackLostShares()
{
    // Changes set aside for the former master password may hold the placement after all: deleting
    // the shared vault then would lose the credential they take out of the vault. They wait.
    if (m_unsent.holdsSetAside()) {
        return false;
    }
    const auto& placements = m_content->sharedVaultParentMap;
    // Two shared vaults of one credential, shared, un-shared and shared again: only one stands.
    const std::set<std::int64_t> superseded = sharesSupersededByReshares();
    bool queued = !superseded.empty();
    for (auto lost = m_sharesLostAtLock.begin(); lost != m_sharesLostAtLock.end();) {
        const std::int64_t id = *lost;
        const std::shared_ptr<ProSharedVault> shown = sharedVault(id);
        // An upload whose answer was lost may have placed it after all: the share was made, and
        // deleting its shared vault now would lose the credential the vault gave up for it.
        // An original the user deleted while the share was not judged takes it back wherever the
        // server placed it: the credential the user deleted is nowhere.
        const auto changed = m_originalsChangedUnjudged.find(id);
        const bool deletedOriginal = changed != m_originalsChangedUnjudged.end() && changed->second;
        const bool placed = placements && placements->contains(QString::number(id)) && !deletedOriginal;
        const std::optional<SharedCredentialDTO> credential = shown ? shown->soleCredential() : std::nullopt;
        if (!placed && credential && !superseded.contains(id) && !m_sharesTakenBack.contains(id)
            && !sharedAsItWas(id, *shown)) {
            letShareStand(id, *shown);
            queued = true;
            lost = m_sharesLostAtLock.erase(lost);
            continue;
        }
        if (!placed && credential && !shown->isManager()) {
            // A colleague withdrew the manager right: the server would refuse the deletion. The
            // share is taken back all the same: the shared vault gives up its copy of the vault's
            // credential, and is remembered until it holds it no more.
            giveUpCopyOfLostShare(id, *shown);
            queued = true;
            ++lost;
            continue;
        }
        if (placed || !shown || !shown->isManager()) {
            if (!placed || !shown) {
                // A placed share stands: an un-share of it that an earlier session made is judged
                // below with the other half-done un-shares, by the copy it made.
                m_keptUnshareCopies.erase(id);
            }
            m_shareOriginals.erase(id);
            m_sharePlacements.erase(id);
            m_droppedPlacements.erase(id);
            lost = m_sharesLostAtLock.erase(lost);
            continue;
        }
        // Remembered until the server no longer shows it: this deletion may be lost at a lock too,
        // and a refused one must not let the share stand at a later judgement.
        if (!m_unsent.sharedVaultsToDelete().contains(id)) {
            hideEmptiedSharedVault(id);
            queued = true;
        }
        m_sharesTakenBack.insert(id);
        ++lost;
    }
    return queued;
}

QCoro::Task<void> ProVaultOrchestrator::forgetHiddenSharedVaultsGoneFromServer()
{
    auto self = shared_from_this();
    const std::uint64_t epoch = m_lockEpoch;
    auto api = m_proApi;
    bool forgotten = false;
    for (const std::int64_t id : std::set<std::int64_t>(m_hiddenUntilJudged)) {
        const std::optional<ProSharedVaultRemoteData> shown =
            co_await ProSharedVaultMethods::sharedVaultStillShown(api, id);
        requireNotLockedSince(epoch);
        if (shown) {
            continue;
        }
        forgotten = true;
        removeSharedVault(id);
        m_hiddenUntilJudged.erase(id);
        m_keptUnshareCopies.erase(id);
        std::exception_ptr copyFailure;
        try {
            co_await ProVaultOfflineCache::removeProSharedVaultOfflineCache(m_allowedOffline.value_or(false), id,
                                                                            vaultIndex());
        } catch (...) {
            copyFailure = std::current_exception();
        }
        requireNotLockedSince(epoch);
        if (copyFailure) {
            reportExceptionInBackground(copyFailure, kDeletionsContext);
        }
    }
    if (forgotten) {
        co_await keepSharesToPlace();
    }
}

void ProVaultOrchestrator::noteUnsharesUndoneElsewhere(const RawProVaultContent& fresh, const IdRemapping& remapping)
{
    const auto holds = [](const RawProVaultContent& c, const QString& id) {
        return folderOfCredential(c, id).has_value();
    };
    for (const auto& [id, copyId] : m_unshareCopies) {
        // Removed here, the copy is gone from what the vault shows too: only a removal made
        // elsewhere takes it from the server's content alone.
        if (m_content && holds(*m_content, copyId) && !holds(fresh, remapping.value(copyId, copyId))) {
            m_unsharesUndoneElsewhere.insert(id);
        }
    }
}

bool ProVaultOrchestrator::takeBackHalfDoneUnshares()
{
    // A shared vault a lost share left is no un-share cut in half: it goes first.
    bool queued = takeBackLostShares();
    // A copy whose creation's upload lost its answer, and that the server turns out not to hold:
    // its identifier may go to another credential from now on. Nor does it stand for the un-share:
    // the vault may hold the copy an earlier attempt at it left (its take-back lost with the
    // queue), found below as a copy no record pairs is.
    // Its shared vault's deletion, queued above, forgets it too: a later share of the credential
    // given that identifier would be taken for a share of the un-share's copy.
    std::erase_if(m_keptUnshareCopies, [this](const auto& pair) {
        if (folderOfCredential(*m_content, pair.second) || createdByQueue(pair.second)) {
            return false;
        }
        if (const auto deleting = m_unshareCopies.find(pair.first);
            deleting != m_unshareCopies.end() && deleting->second == pair.second) {
            m_unshareCopies.erase(deleting);
        }
        return true;
    });
    // Changes set aside for the former master password may hold the deletion of a shared vault
    // whose credential the vault already holds again (an un-share cut in half): taken for a share
    // cut in half, that credential would be deleted from the vault, then its shared vault with it.
    if (!m_unsent.holdsSetAside()) {
        const auto& placements = m_content->sharedVaultParentMap;
        QList<std::int64_t> emptiedNow;
        for (const auto& [id, sharedVault] : m_sharedVaultOrchestrators) {
            if (m_unsent.sharedVaultsToDelete().contains(id)) {
                continue;
            }
            const std::optional<VornalisEvent> deletion = deletionOfCopy(id, *sharedVault);
            if (!deletion && m_unsharesSharedAgain.contains(id) && sharedVault->soleCredential()) {
                // Its copy left the vault with a later share (deleted since, or standing): the
                // un-share was made, and its shared vault goes. Standing again, it would show the
                // credential a second time, or one the user deleted. Where a colleague withdrew the
                // manager right (the server refuses the deletion), it gives up its copy instead.
                if (!givesUpCopyUnlessManaged(*sharedVault)) {
                    emptiedNow.append(id);
                }
                queued = true;
            }
            if (!deletion) {
                continue;
            }
            queued = true;
            if (placements && placements->contains(QString::number(id)) && !sharedAsItWas(id, *sharedVault)) {
                // An un-share whose copy was edited since it reached the server: it is finished,
                // as the user last saw it. Where a colleague withdrew the manager right, the
                // server's refusal takes it back with the edit, and is said.
                emptiedNow.append(id);
            } else if (placements && placements->contains(QString::number(id))) {
                // The un-share is taken back: its copy, as it is now, goes back into the shared
                // vault. An exact twin where the shared vault stands is only deleted: one upload of
                // the vault ends the take-back, where carried back it would wait for the shared
                // vault's first, and a kill between the two, with nothing of the vault on this
                // device and the shared vault edited since, would leave two copies nothing pairs.
                const auto paired = m_keptUnshareCopies.find(id);
                if (paired != m_keptUnshareCopies.end()) {
                    m_unshareCopies[id] = paired->second;
                }
                if (paired == m_keptUnshareCopies.end() || twinWhereShared(id, *sharedVault, deletedElement(*deletion))
                    || !carryCopyBack(id, *sharedVault)) {
                    m_pendingEvents.append(*deletion);
                }
                m_unshareCopies.erase(id);
                m_keptUnshareCopies.erase(id);
            } else if (!sharedAsItWas(id, *sharedVault)) {
                letShareStand(id, *sharedVault);
            } else if (!givesUpCopyUnlessManaged(*sharedVault)) {
                // Never placed: a share whose placement was forgotten with the kept changes that
                // held it (a deactivated device drops them, and says so). Dropped, it is undone.
                emptiedNow.append(id);
            }
        }
        for (const std::int64_t id : emptiedNow) {
            hideEmptiedSharedVault(id);
        }
    }
    if (queued) {
        showPendingChanges();
        publishUnsentChanges();
    }
    return queued;
}

} // namespace vornalis
