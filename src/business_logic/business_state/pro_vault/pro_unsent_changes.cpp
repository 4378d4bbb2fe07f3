// The organisation vault's side of its unsent changes: what its queues hold, whether a lock would
// lose them, and queuing again the changes an earlier session kept (the store keeps the file:
// pro_unsent_changes_store.h); and the shares whose placement a lock, a quit or a kill may lose.
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/pro_vault/pro_vault_offline_cache.h"
#include "business_logic/external_models/pro_content_element_events.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace vornalis {

namespace {

const QString kUnsentContext = QStringLiteral("ProVaultOrchestrator.unsentChanges");

// Every identifier an organisation event names is its "elId" or its "parentID".
VornalisEvent withIdsRemapped(const VornalisEvent& event, const IdRemapping& remapping)
{
    Json object = event.toJson();
    bool changed = false;
    for (const char* key : {"elId", "parentID"}) {
        const auto found = object.find(key);
        if (found == object.end() || !found->is_string()) {
            continue;
        }
        const QString id = QString::fromStdString(found->get<std::string>());
        if (remapping.contains(id)) {
            *found = remapping.value(id).toStdString();
            changed = true;
        }
    }
    return changed ? VornalisEvent::fromJsonSafe(std::move(object)) : event;
}

// The identifiers an event names (its element, the folder it goes to).
QStringList idsNamedBy(const VornalisEvent& event)
{
    const Json object = event.toJson();
    QStringList ids;
    for (const char* key : {"elId", "parentID"}) {
        const auto found = object.find(key);
        if (found != object.end() && found->is_string()) {
            ids.append(QString::fromStdString(found->get<std::string>()));
        }
    }
    return ids;
}

// The folder a move of a credential takes it to.
std::optional<QString> folderMovedTo(const VornalisEvent& event)
{
    if (const auto* move = event.as<InternetAccountMoveEvent>()) {
        return move->parentID;
    }
    if (const auto* move = event.as<SecureCodeMoveEvent>()) {
        return move->parentID;
    }
    if (const auto* move = event.as<ConnectorAccountMoveEvent>()) {
        return move->parentID;
    }
    return std::nullopt;
}

// Whether the event places the shared vault in a folder.
bool placesSharedVault(const VornalisEvent& event, std::int64_t sharedVaultId)
{
    const auto* placement = event.as<SharedVaultMoveToFolder>();
    return placement && placement->sharedVaultId == QString::number(sharedVaultId);
}

// The content with no element at all, its keys and counter kept: the kept creations are made again
// on it to be compared with what the server holds.
RawProVaultContent withoutElements(const RawProVaultContent& content)
{
    RawProVaultContent empty = content;
    empty.creditCardList.clear();
    empty.ibanList.clear();
    empty.folderList.clear();
    empty.secureCodeList.clear();
    empty.internetAccountList.clear();
    empty.connectorAccountList.clear();
    empty.passwordHistory.clear();
    return empty;
}

// The shares file: {"sharedVaults":[ids], "originals":[{"sharedVault":id,"credential":"id"}],
// "placements":[{"sharedVault":id,"folder":"id"}], "unshareCopies":[{"sharedVault":id,"copy":"id"}],
// "reshares":[{"sharedVault":id,"unshared":id}], "takenBack":[ids],
// "droppedPlacements":[{"sharedVault":id,"folder":"id"}], "unsharesSharedAgain":[ids],
// "originalsChanged":[ids], "handedOut":n,
// "refusalUnsaid":{"url":"...","status":n,"reason":"...","body":"..."}}. A file with "sharedVaults"
// alone was written before the others were kept; "reshares", "takenBack" (the lost shares taken
// back), "droppedPlacements", "unsharesSharedAgain" and "originalsChanged" are absent from files
// written before they were kept; "handedOut" (the highest element identifier an upload may have
// carried) is absent where none is; "refusalUnsaid" is there only while a refusal that took an
// un-share back waits to be said ("reason" only where the server gave one).
using SharesFile = ProVaultOrchestrator::SharesFile;

// The shared vault ids listed under `key`.
std::set<std::int64_t> idsIn(const Json& object, const char* key)
{
    std::set<std::int64_t> ids;
    for (const Json& id : json::readArray(object, key)) {
        if (!id.is_number_integer()) {
            throw JsonFormatError(QString::fromLatin1(key), QStringLiteral("SharesToPlace"),
                                  QStringLiteral("A shared vault id is not a number"));
        }
        ids.insert(id.get<std::int64_t>());
    }
    return ids;
}

Json idList(const std::set<std::int64_t>& ids)
{
    Json list = Json::array();
    for (const std::int64_t id : ids) {
        list.push_back(id);
    }
    return list;
}

template <typename Value>
Json idPairs(const std::map<std::int64_t, Value>& pairs, const char* valueKey)
{
    Json list = Json::array();
    for (const auto& [id, value] : pairs) {
        Json pair = Json::object();
        pair["sharedVault"] = id;
        if constexpr (std::is_same_v<Value, QString>) {
            pair[valueKey] = json::write(value);
        } else {
            pair[valueKey] = value;
        }
        list.push_back(std::move(pair));
    }
    return list;
}

template <typename Value = QString>
std::map<std::int64_t, Value> idPairsIn(const Json& object, const char* key, const char* valueKey)
{
    std::map<std::int64_t, Value> pairs;
    if (object.contains(key)) {
        for (const Json& pair : json::readArray(object, key)) {
            if constexpr (std::is_same_v<Value, QString>) {
                pairs[json::readIntNoFraction(pair, "sharedVault")] = json::readString(pair, valueKey);
            } else {
                pairs[json::readIntNoFraction(pair, "sharedVault")] = json::readIntNoFraction(pair, valueKey);
            }
        }
    }
    return pairs;
}

QString sharesText(const SharesFile& shares)
{
    Json object = Json::object();
    object["sharedVaults"] = idList(shares.toPlace);
    object["originals"] = idPairs(shares.originals, "credential");
    object["placements"] = idPairs(shares.placements, "folder");
    object["unshareCopies"] = idPairs(shares.unshareCopies, "copy");
    object["reshares"] = idPairs(shares.reshares, "unshared");
    object["takenBack"] = idList(shares.takenBack);
    object["droppedPlacements"] = idPairs(shares.droppedPlacements, "folder");
    object["unsharesSharedAgain"] = idList(shares.unsharesSharedAgain);
    object["originalsChanged"] = idList(shares.originalsChanged);
    if (shares.handedOut > 0) {
        object["handedOut"] = shares.handedOut;
    }
    if (shares.refusalUnsaid) {
        Json refusal = Json::object();
        refusal["url"] = json::write(shares.refusalUnsaid->url);
        refusal["status"] = shares.refusalUnsaid->status;
        if (shares.refusalUnsaid->reason) {
            refusal["reason"] = json::write(*shares.refusalUnsaid->reason);
        }
        refusal["body"] = json::write(shares.refusalUnsaid->body);
        object["refusalUnsaid"] = std::move(refusal);
    }
    return json::dumpString(object);
}

// A pairing of re-shares that does not read is left out, in `unreadPairings`: the rest of the file
// still stands (each share without it is judged as any lost share).
SharesFile sharesFromText(const QString& text, std::exception_ptr& unreadPairings)
{
    const Json object = json::parse(text.toUtf8());
    SharesFile shares;
    shares.toPlace = idsIn(object, "sharedVaults");
    shares.originals = idPairsIn(object, "originals", "credential");
    shares.placements = idPairsIn(object, "placements", "folder");
    shares.unshareCopies = idPairsIn(object, "unshareCopies", "copy");
    try {
        shares.reshares = idPairsIn<std::int64_t>(object, "reshares", "unshared");
    } catch (...) {
        unreadPairings = std::current_exception();
    }
    if (object.contains("takenBack")) {
        shares.takenBack = idsIn(object, "takenBack");
    }
    shares.droppedPlacements = idPairsIn(object, "droppedPlacements", "folder");
    if (object.contains("unsharesSharedAgain")) {
        shares.unsharesSharedAgain = idsIn(object, "unsharesSharedAgain");
    }
    if (object.contains("originalsChanged")) {
        shares.originalsChanged = idsIn(object, "originalsChanged");
    }
    if (object.contains("handedOut")) {
        shares.handedOut = json::readIntNoFraction(object, "handedOut");
    }
    if (object.contains("refusalUnsaid")) {
        const Json& refusal = object.at("refusalUnsaid");
        std::optional<QString> reason;
        if (refusal.is_object() && refusal.contains("reason")) {
            reason = json::readString(refusal, "reason");
        }
        shares.refusalUnsaid = ProVaultOrchestrator::UnsaidRefusal{
            json::readString(refusal, "url"), json::readIntNoFraction(refusal, "status"), std::move(reason),
            json::readString(refusal, "body")};
    }
    return shares;
}

// The server's refusal as the shares file keeps it, when it is one of the server's answers.
std::optional<ProVaultOrchestrator::UnsaidRefusal> unsaidRefusalOf(const std::exception_ptr& refusal)
{
    if (!refusal) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(refusal);
    } catch (const UnexpectedApiResult& answer) {
        return ProVaultOrchestrator::UnsaidRefusal{answer.url(), answer.statusCode(), answer.reasonPhrase(),
                                                   answer.body()};
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

std::function<void(std::int64_t, std::optional<int>)> ProVaultOrchestrator::onUnsentChangesDropped;

QCoro::Task<void> ProVaultOrchestrator::dropOfflineDataOfDeactivatedDevice(std::int64_t vaultIndex, bool heldInMemory)
{
    ProUnsentChangesStore::KeptCount dropped;
    if (!heldInMemory) {
        std::exception_ptr failure;
        try {
            dropped = co_await ProUnsentChangesStore::countKept(vaultIndex);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Dropped all the same: said without a number.
            reportExceptionInBackground(failure, kUnsentContext);
            dropped.any = true;
        }
    }
    co_await ProVaultOfflineCache::removeOfflineCache(vaultIndex);
    // Only changes this drop takes lose their shares' placements: a share lost before (at a kill,
    // where nothing was kept on disk) still stands where it was made.
    const std::shared_ptr<ProVaultOrchestrator> vault = vaultListServices().proVault(vaultIndex);
    if (vault && (heldInMemory || dropped.any)) {
        co_await vault->forgetWhereSharesWereToStand();
    }
    if (dropped.any && (!dropped.changes || *dropped.changes > 0) && onUnsentChangesDropped) {
        onUnsentChangesDropped(vaultIndex, dropped.changes);
    }
}

bool ProVaultOrchestrator::holdsUnsentChanges() const
{
    if (!m_pendingEvents.isEmpty() || !m_unsent.sharedVaultsToDelete().isEmpty()) {
        return true;
    }
    for (const auto& [id, sharedVault] : m_sharedVaultOrchestrators) {
        if (!sharedVault->unsentEvents().isEmpty()) {
            return true;
        }
    }
    return false;
}

bool ProVaultOrchestrator::unsentChangesLostAtLock() const { return holdsUnsentChanges() && !m_unsent.kept(); }

void ProVaultOrchestrator::publishUnsentChanges()
{
    QSet<std::int64_t> vaults = vaultsWithChangesLostAtLock().value();
    if (m_content && unsentChangesLostAtLock()) {
        vaults.insert(vaultIndex());
    } else {
        vaults.remove(vaultIndex());
    }
    vaultsWithChangesLostAtLock().setValue(std::move(vaults));
}

ProUnsentChanges ProVaultOrchestrator::unsentChangesNow() const
{
    ProUnsentChanges changes;
    changes.events = m_pendingEvents;
    for (const SharedVaultMap* map : {&m_sharedVaultOrchestrators, &m_sharedVaultsBeingDeleted}) {
        for (const auto& [id, sharedVault] : *map) {
            QList<VornalisEvent> events = sharedVault->unsentEvents();
            if (!events.isEmpty()) {
                changes.sharedVaults.emplace_back(
                    id, ProUnsentSharedChanges{std::move(events), sharedVault->unansweredUploads()});
            }
        }
    }
    changes.uploads = m_unansweredUploads;
    changes.sharedVaultsToDelete = m_unsent.sharedVaultsToDelete();
    changes.unshareCopies = m_unshareCopies;
    return changes;
}

QCoro::Task<bool> ProVaultOrchestrator::keepUnsentChanges()
{
    auto self = shared_from_this();
    const std::weak_ptr<ProVaultOrchestrator> weak = self;
    auto holdingNow = [weak]() -> std::optional<ProUnsentChangesStore::Holding> {
        const std::shared_ptr<ProVaultOrchestrator> vault = weak.lock();
        if (!vault || !vault->m_content) {
            return std::nullopt;
        }
        return ProUnsentChangesStore::Holding{vault->unsentChangesNow(), vault->m_allowedOffline == true};
    };
    auto keyFor = [self]() { return self->uploadKey(); };
    const bool kept = co_await m_unsent.keep(std::move(holdingNow), std::move(keyFor));
    publishUnsentChanges();
    co_await keepSharesToPlace();
    co_return kept;
}

QCoro::Task<std::shared_ptr<ProUnsentChanges>> ProVaultOrchestrator::readUnsentChanges()
{
    auto self = shared_from_this();
    auto decrypt = [self](QString text) { return self->decryptSnapshot(std::move(text)); };
    co_return co_await m_unsent.read(std::move(decrypt));
}

QCoro::Task<bool> ProVaultOrchestrator::openSetAsideUnsentChanges(QString formerPassword)
{
    auto self = shared_from_this();
    requireUnlocked();
    const std::uint64_t epoch = m_lockEpoch;
    auto decrypt = [formerPassword](QString text) -> QCoro::Task<QByteArray> {
        const Utf8DecryptionResult clear =
            co_await VornalisCryptographyV2::decryptWithPasswordToUtf8(std::move(text), formerPassword);
        if (!clear.authenticationSuccess || !clear.value) {
            throw WrongMasterPasswordException();
        }
        co_return *clear.value;
    };
    const std::vector<ProUnsentChangesStore::SetAside> opened = co_await m_unsent.openSetAside(std::move(decrypt));
    requireNotLockedSince(epoch);
    if (opened.empty()) {
        co_return false;
    }
    {
        auto guard = co_await m_synchroMutex.lock();
        requireNotLockedSince(epoch);
        // Each file's changes go before those made since (the newest set aside first, so that the
        // oldest ends first in the queue).
        QList<int> numbers;
        for (auto file = opened.rbegin(); file != opened.rend(); ++file) {
            adoptUnsentChanges(file->changes);
            numbers.append(file->number);
        }
        m_unsent.setAsideQueued(numbers);
        // The unlock left half-done shares unjudged while these changes waited: they may hold a
        // share's placement after all. The synchronisation that sends them judges them.
        m_halfDoneSharesUnjudged = true;
        // A share they place took its credential out of the vault: hidden still, it would show
        // nowhere until that synchronisation.
        std::erase_if(m_hiddenUntilJudged, [this](std::int64_t id) {
            const std::shared_ptr<ProSharedVault> hidden = sharedVault(id);
            return hidden && queuedPlacement(id) && !deletionOfCopy(id, *hidden);
        });
        rebuildFullState();
    }
    // Under the current password first: the set-aside files go once the vault's file holds them.
    co_await keepUnsentChanges();
    co_await sendKeptChanges(kUnsentContext);
    co_return true;
}

QCoro::Task<void> ProVaultOrchestrator::sendKeptChanges(QString context)
{
    auto self = shared_from_this();
    std::exception_ptr sendingFailure;
    try {
        co_await launchFullSynchro(true);
    } catch (...) {
        sendingFailure = std::current_exception();
    }
    if (sendingFailure) {
        // Kept: they wait for the next synchronisation, as any unsent change.
        reportExceptionInBackground(sendingFailure, context);
    }
    // No un-share of this session waits for these refusals: the screen that opens the vault says
    // the first (takeUnsaidUnshareRefusal).
    m_unshareRefusals.clear();
}

void ProVaultOrchestrator::adoptUnsentChanges(const ProUnsentChanges& changes)
{
    if (!m_content) {
        return;
    }
    // The vault's own queue was made over another content than the one just opened (the server's,
    // newer, or an offline copy the disk did not let be updated, older): a creation that content
    // holds as an upload whose answer never came made it is not made again; any other keeps its
    // identifier unless that content handed it out already, and every later event follows it.
    IdRemapping remapping;
    // Edits of a credential whose share the server made after all: given to its shared vault once
    // that vault's own queue is restored below.
    const std::vector<CarriedEdit> carried = editsForStandingShares(*m_content, changes.events);
    QList<VornalisEvent> events = withEditsCarried(changes.events, carried);
    if (!events.isEmpty()) {
        UnansweredUploads uploads = changes.uploads.value_or(UnansweredUploads());
        if (!changes.uploads) {
            // Kept before uploads were remembered: each creation as the queue makes it stands for
            // what a lost upload may have carried.
            RawProVaultContent asQueued = withoutElements(*m_content);
            QList<VornalisEvent> ignored;
            applyPendingEvents(asQueued, events, ignored, nullptr);
            const auto queuedElement = [&asQueued](EventKind kind, const QString& id) {
                return asQueued.createdElement(kind, id);
            };
            for (const VornalisEvent& event : events) {
                uploads.remember({event}, {}, queuedElement);
            }
        }
        const RawProVaultContent& opened = *m_content;
        const IdRemapping recognised = uploads.recognisedIn(
            events, [&opened](EventKind kind, const QString& id) { return opened.createdElement(kind, id); });
        QList<VornalisEvent> poison;
        applyPendingEvents(*m_content, events, poison, &recognised, &remapping);
        QList<VornalisEvent> queue;
        for (const VornalisEvent& event : events) {
            const std::optional<CreationEvent> creation = event.asCreationEvent();
            if (!poison.contains(event) && !(creation && recognised.contains(creation->elId))) {
                queue.append(withIdsRemapped(event, remapping));
            }
        }
        // An identifier the queue names is taken, even where the content opened does not hold it (an
        // offline copy older than the server): a creation made now must not be given it, or the
        // queued changes naming it would land on the new element.
        for (const VornalisEvent& event : queue) {
            for (const QString& id : idsNamedBy(event)) {
                m_content->takeUnusedId(id);
            }
        }
        uploads.followQueue(remapping);
        uploads.keepOnly(queue);
        m_unansweredUploads = std::move(uploads);
        m_pendingEvents = queue + m_pendingEvents;
    }
    for (const auto& [id, queue] : changes.sharedVaults) {
        if (const std::shared_ptr<ProSharedVault> shared = sharedVault(id)) {
            shared->restoreUnsentEvents(queue.events, queue.uploads);
            // A share of an earlier session whose placement waits: the vault's queue takes the
            // credential out, which the vault is uploaded without only once its copy in the shared
            // vault is on the server, as in the session that made it. Else a lock that loses what
            // only memory keeps (a deactivated device) would lose the copy the upload gave up.
            if (queuedPlacement(id)) {
                for (const VornalisEvent& event : queue.events) {
                    if (event.asCreationEvent()) {
                        m_copiesAwaited[id].append(event);
                    }
                }
            }
        } else {
            // The user is no longer a member: nothing can take these changes any more.
            reportExceptionInBackground(
                std::make_exception_ptr(UnknownError(QStringLiteral("Kept changes of a shared vault no longer open"))),
                kUnsentContext);
        }
    }
    giveToSharedVaults(carried);
    for (const auto& [id, copyId] : changes.unshareCopies) {
        m_unshareCopies[id] = remapping.value(copyId, copyId);
        m_keptUnshareCopies[id] = m_unshareCopies[id];
    }
    for (const std::int64_t id : changes.sharedVaultsToDelete) {
        // Opened again from the server's data: emptied already, it must not show a second time.
        hideEmptiedSharedVault(id);
    }
    m_unsent.adopted(m_allowedOffline == true);
    publishUnsentChanges();
}

// The shares whose shared vault the server made while the vault's placement of it waits, as this
// device remembers them past a quit or a kill. The copy of the credential goes to its shared vault
// before the vault's upload takes the credential out of its folder; a session that ends between
// the two loses the vault's side of the share, and the next unlock must know that the shared vault
// is the leftover of a share said not made. The file holds the numbers the server gave those shared
// vaults and nothing else, so it may stay on a device that keeps nothing of the vault: no name, no
// value, no key.
QCoro::Task<void> ProVaultOrchestrator::rememberShareToPlace(std::int64_t sharedVaultId, QString credentialId)
{
    auto self = shared_from_this();
    m_sharesToPlace.insert(sharedVaultId);
    m_shareOriginals[sharedVaultId] = innerId(credentialId);
    if (const SharedVaultMoveToFolder* placement = queuedPlacement(sharedVaultId)) {
        m_sharePlacements[sharedVaultId] = placement->elId;
    }
    if (const std::optional<std::int64_t> unshared = unshareOfQueuedCopy(innerId(credentialId), sharedVaultId)) {
        m_reshares[sharedVaultId] = *unshared;
    } else if (const std::optional<std::int64_t> sent = unshareOfCopy(innerId(credentialId), sharedVaultId)) {
        m_unsharesSharedAgain.insert(*sent);
    }
    const std::optional<std::exception_ptr> refused = co_await keepSharesToPlace();
    if (!refused) {
        co_return;
    }
    // The file of unsent changes may keep the placement instead: asked now, as what it answered
    // for the queues before the share may no longer hold (the disk full since).
    if (co_await keepUnsentChanges()) {
        co_return;
    }
    // Only memory would know this share: a quit or a kill before its placement is sent would leave
    // its shared vault, with the copy, beside the credential, and nothing would say it is the
    // leftover of a share. The share is not made, and the disk's reason says why.
    m_pendingEvents.removeIf(
        [sharedVaultId](const VornalisEvent& event) { return placesSharedVault(event, sharedVaultId); });
    m_sharesToPlace.erase(sharedVaultId);
    m_shareOriginals.erase(sharedVaultId);
    m_sharePlacements.erase(sharedVaultId);
    m_reshares.erase(sharedVaultId);
    m_droppedPlacements.erase(sharedVaultId);
    std::exception_ptr deletion;
    try {
        co_await m_proApi->deleteSharedVaultData(sharedVaultId);
        removeSharedVault(sharedVaultId);
    } catch (...) {
        deletion = std::current_exception();
    }
    if (deletion) {
        // Still empty: it leaves the view now, and the server after the next upload.
        reportExceptionInBackground(deletion, kUnsentContext);
        hideEmptiedSharedVault(sharedVaultId);
    }
    publishUnsentChanges();
    std::rethrow_exception(*refused);
}

const SharedVaultMoveToFolder* ProVaultOrchestrator::queuedPlacement(std::int64_t sharedVaultId) const
{
    for (auto event = m_pendingEvents.crbegin(); event != m_pendingEvents.crend(); ++event) {
        if (placesSharedVault(*event, sharedVaultId)) {
            return event->as<SharedVaultMoveToFolder>();
        }
    }
    return nullptr;
}

bool ProVaultOrchestrator::createdByQueue(const QString& id) const
{
    return std::any_of(m_pendingEvents.begin(), m_pendingEvents.end(), [&id](const VornalisEvent& event) {
        const std::optional<CreationEvent> creation = event.asCreationEvent();
        return creation && creation->elId == id;
    });
}

std::vector<ProVaultOrchestrator::CarriedEdit>
ProVaultOrchestrator::editsForStandingShares(const RawProVaultContent& fresh, const QList<VornalisEvent>& queue) const
{
    std::vector<CarriedEdit> carried;
    if (!fresh.sharedVaultParentMap) {
        return carried;
    }
    for (const std::int64_t id : unjudgedShares()) {
        const auto original = m_shareOriginals.find(id);
        const std::shared_ptr<ProSharedVault> shared = sharedVault(id);
        const std::optional<SharedCredentialDTO> credential = shared ? shared->soleCredential() : std::nullopt;
        if (original == m_shareOriginals.end() || !credential
            || !fresh.sharedVaultParentMap->contains(QString::number(id))) {
            continue;
        }
        const QString& originalId = original->second;
        if (pro_content::findById(fresh.internetAccountList, originalId)
            || pro_content::findById(fresh.secureCodeList, originalId)
            || pro_content::findById(fresh.connectorAccountList, originalId)) {
            continue;
        }
        // The server made the share after all (an upload whose answer was lost placed it): the
        // edits made to the credential as the vault showed it land on the one the server kept.
        IdRemapping toShared;
        toShared.insert(originalId, std::visit([](const auto& element) { return element.id; }, *credential));
        for (const VornalisEvent& event : queue) {
            const std::optional<EditionEvent> edition = event.asEditionEvent();
            if (!edition || edition->elId != originalId) {
                continue;
            }
            if (const std::optional<QString> folder = folderMovedTo(event)) {
                // A shared credential stands where its shared vault does: moved, the share goes too.
                carried.push_back(
                    {event, id, SharedVaultMoveToFolder{.sharedVaultId = QString::number(id), .elId = *folder}});
            } else {
                carried.push_back({event, id, withIdsRemapped(event, toShared)});
            }
        }
    }
    return carried;
}

QList<VornalisEvent> ProVaultOrchestrator::withEditsCarried(QList<VornalisEvent> queue,
                                                            const std::vector<CarriedEdit>& edits)
{
    for (const CarriedEdit& edit : edits) {
        const qsizetype at = queue.indexOf(edit.queued);
        if (at < 0) {
            continue;
        }
        if (edit.carried.as<SharedVaultMoveToFolder>()) {
            queue[at] = edit.carried;
        } else {
            queue.removeAt(at);
        }
    }
    return queue;
}

void ProVaultOrchestrator::giveToSharedVaults(const std::vector<CarriedEdit>& edits)
{
    for (const CarriedEdit& edit : edits) {
        if (edit.carried.as<SharedVaultMoveToFolder>()) {
            continue; // the vault's own
        }
        if (const std::shared_ptr<ProSharedVault> shared = sharedVault(edit.sharedVaultId)) {
            shared->addPendingEvent(edit.carried);
        }
    }
}

std::optional<QString> ProVaultOrchestrator::copyTheServerMayHold(const QString& id) const
{
    if (!createdByQueue(id)) {
        return id;
    }
    const QStringList uploaded = m_unansweredUploads.uploadedIdsOf(id);
    return uploaded.size() == 1 ? std::optional<QString>(uploaded.first()) : std::nullopt;
}

QCoro::Task<void> ProVaultOrchestrator::readSharesToPlace()
{
    auto self = shared_from_this();
    auto guard = co_await m_sharesFileMutex.lock();
    // Read once: from then on memory knows more than the file (it outlives every lock).
    if (m_sharesOnDisk) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        const std::optional<QString> text = co_await ProVaultSharesToPlacePersistor::read(vaultIndex());
        std::exception_ptr unreadPairings;
        const SharesFile shares = text ? sharesFromText(*text, unreadPairings) : SharesFile{};
        if (unreadPairings) {
            reportExceptionInBackground(unreadPairings, kUnsentContext);
        }
        m_sharesLostAtLock.insert(shares.toPlace.begin(), shares.toPlace.end());
        // What memory learnt since this process started is newer.
        m_shareOriginals.insert(shares.originals.begin(), shares.originals.end());
        m_sharePlacements.insert(shares.placements.begin(), shares.placements.end());
        m_droppedPlacements.insert(shares.droppedPlacements.begin(), shares.droppedPlacements.end());
        m_keptUnshareCopies.insert(shares.unshareCopies.begin(), shares.unshareCopies.end());
        m_reshares.insert(shares.reshares.begin(), shares.reshares.end());
        // A share of an un-share's copy whose placement a quit or a kill lost: the un-share was lost
        // with it (its copy's creation went before the placement in the queue), as at a lock.
        for (const auto& [id, unshared] : shares.reshares) {
            if (shares.toPlace.contains(id) && !m_resharesLostAtLock.contains(id)) {
                pairWithEarlierUnshare(id, unshared);
            }
        }
        m_sharesTakenBack.insert(shares.takenBack.begin(), shares.takenBack.end());
        m_unsharesSharedAgain.insert(shares.unsharesSharedAgain.begin(), shares.unsharesSharedAgain.end());
        m_originalsChangedWhileLost.insert(shares.originalsChanged.begin(), shares.originalsChanged.end());
        m_idsHandedOut = std::max(m_idsHandedOut, shares.handedOut);
        // A refusal that took an un-share back before the process ended, never said: the screen
        // that opens the vault says it.
        if (shares.refusalUnsaid && !m_unshareRefusalUnsaid) {
            m_unshareRefusalUnsaid =
                std::make_exception_ptr(UnexpectedApiResult(shares.refusalUnsaid->url, shares.refusalUnsaid->status,
                                                            shares.refusalUnsaid->reason, shares.refusalUnsaid->body));
        }
        m_sharesOnDisk = shares;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Left unread: the next write puts what memory knows in its place.
        reportExceptionInBackground(failure, kUnsentContext);
    }
}

QCoro::Task<void> ProVaultOrchestrator::forgetWhereSharesWereToStand()
{
    auto self = shared_from_this();
    // Read first: the file's placements would otherwise join memory's at the next read.
    co_await readSharesToPlace();
    if (m_sharePlacements.empty()) {
        co_return;
    }
    // Kept apart: where the share was made tells whether its original, as the server holds it,
    // still stands there.
    for (const auto& [id, folder] : std::exchange(m_sharePlacements, {})) {
        m_droppedPlacements[id] = folder;
    }
    // A refusal is reported: the next write takes the placements out of the file.
    co_await keepSharesToPlace();
}

QCoro::Task<std::optional<std::exception_ptr>> ProVaultOrchestrator::keepSharesToPlace()
{
    auto self = shared_from_this();
    co_await readSharesToPlace();
    auto guard = co_await m_sharesFileMutex.lock();
    if (m_content) {
        // The vault's upload took the placement: the share is made, on both sides.
        std::erase_if(m_sharesToPlace, [this](std::int64_t id) { return !queuedPlacement(id); });
        // A share moved to another folder before its placement reached the server is to stand
        // where the user last put it: lost, it stands there with the changes made since.
        for (auto& [id, folder] : m_sharePlacements) {
            if (const SharedVaultMoveToFolder* placement = queuedPlacement(id)) {
                folder = placement->elId;
            }
        }
        // What a share takes out of the vault, and where it goes, is kept while its placement
        // waits in the queue (in memory, or in the file of unsent changes that a deactivated device
        // drops), or while the share is lost.
        for (std::map<std::int64_t, QString>* recorded :
             {&m_shareOriginals, &m_sharePlacements, &m_droppedPlacements}) {
            std::erase_if(*recorded, [this](const auto& entry) {
                return !queuedPlacement(entry.first) && !m_sharesLostAtLock.contains(entry.first);
            });
        }
        // A share of an un-share's copy is paired with that un-share while both wait, or once lost.
        // Once the share's upload took the copy to the server, the un-share is made there: its
        // copy is gone from the vault, and its shared vault goes even if the kept deletion is
        // dropped since (a deactivated device).
        for (const auto& [id, unshared] : m_reshares) {
            if (!m_sharesLostAtLock.contains(id) && !queuedPlacement(id)
                && m_unsent.sharedVaultsToDelete().contains(unshared)) {
                m_unsharesSharedAgain.insert(unshared);
            }
        }
        std::erase_if(m_reshares, [this](const auto& entry) {
            return !m_sharesLostAtLock.contains(entry.first)
                && (!queuedPlacement(entry.first) || !m_unsent.sharedVaultsToDelete().contains(entry.second));
        });
        std::erase_if(m_sharesTakenBack, [this](std::int64_t id) { return !m_sharesLostAtLock.contains(id); });
        // Also while the un-share waits for its judgement, and while its shared vault, which the
        // user may no longer delete (the server's refusal took the un-share back), still holds its
        // copy on the server: it gives up the credential the later share holds.
        std::erase_if(m_unsharesSharedAgain, [this](std::int64_t id) {
            const std::shared_ptr<ProSharedVault> unshared = sharedVault(id);
            return !m_unsent.sharedVaultsToDelete().contains(id) && !m_hiddenUntilJudged.contains(id)
                && !(unshared && unshared->soleCredentialOnServer());
        });
        if (m_halfDoneSharesUnjudged) {
            for (const auto& [id, deleted] : unjudgedSharesOfChangedOriginals()) {
                m_originalsChangedWhileLost.insert(id);
            }
        }
        std::erase_if(m_originalsChangedWhileLost,
                      [this](std::int64_t id) { return !m_sharesLostAtLock.contains(id); });
    }
    // Where the file of unsent changes keeps the queues, it keeps the placements too: the next
    // unlock makes those shares whole.
    SharesFile shares;
    shares.toPlace = m_unsent.kept() ? std::set<std::int64_t>{} : m_sharesToPlace;
    shares.toPlace.insert(m_sharesLostAtLock.begin(), m_sharesLostAtLock.end());
    // A copy no upload carried yet has no identifier of the server's: the file of unsent changes,
    // where it keeps the queue, pairs it. One an upload carried is written before the upload
    // leaves, so that a kill while it waits forgets no copy the server may hold.
    for (const auto& [id, copy] : m_keptUnshareCopies) {
        if (const std::optional<QString> held = copyTheServerMayHold(copy)) {
            shares.unshareCopies.emplace(id, *held);
        }
    }
    shares.originals = m_shareOriginals;
    shares.placements = m_sharePlacements;
    shares.reshares = m_reshares;
    shares.takenBack = m_sharesTakenBack;
    shares.droppedPlacements = m_droppedPlacements;
    shares.unsharesSharedAgain = m_unsharesSharedAgain;
    shares.originalsChanged = m_originalsChangedWhileLost;
    shares.handedOut = m_idsHandedOut;
    shares.refusalUnsaid = unsaidRefusalOf(m_unshareRefusalUnsaid);
    if (shares == m_sharesOnDisk) {
        co_return std::nullopt;
    }
    std::exception_ptr failure;
    try {
        if (shares.toPlace.empty() && shares.unshareCopies.empty() && shares.originals.empty()
            && shares.unsharesSharedAgain.empty() && shares.handedOut == 0 && !shares.refusalUnsaid) {
            co_await ProVaultSharesToPlacePersistor::deleteFile(vaultIndex());
        } else {
            co_await ProVaultSharesToPlacePersistor::write(vaultIndex(), sharesText(shares));
        }
        m_sharesOnDisk = shares;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, kUnsentContext);
        // Spelt out: a bare exception_ptr would make the task itself end in the failure.
        co_return std::optional<std::exception_ptr>(failure);
    }
    co_return std::nullopt;
}

} // namespace vornalis
