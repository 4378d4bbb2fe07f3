// The changes made to an organisation vault that its server has not taken yet. While the
// organisation allows its data on this device, they are kept beside the offline copy in a file of
// their own, encrypted with the vault's key like the copy, so that a lock, a quit or a kill does
// not lose them: the next unlock queues them again and sends them. Where the organisation keeps
// nothing on its devices they live in memory only, and the application says so.
//
// The file's clear text is one JSON object: "events" (the vault's queue, in order), "sharedVaults"
// (for each shared vault with a queue, "id" and its "events") and "sharedVaultsToDelete" (the ids
// of the shared vaults un-shares emptied, to delete on the server).
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/pro_vault/pro_vault_offline_cache.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/services/cryptography/run_on_worker.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <nlohmann/json.hpp>

namespace vornalis {

namespace {

const QString kUnsentContext = QStringLiteral("ProVaultOrchestrator.unsentChanges");

Json eventsToJson(const QList<VornalisEvent>& events)
{
    Json list = Json::array();
    for (const VornalisEvent& event : events) {
        list.push_back(event.toJsonSafe());
    }
    return list;
}

QList<VornalisEvent> eventsFromJson(const Json& list)
{
    QList<VornalisEvent> events;
    if (!list.is_array()) {
        throw JsonFormatError(QStringLiteral("events"), QStringLiteral("UnsentChanges"),
                              QStringLiteral("The kept changes are not a list"));
    }
    for (const Json& event : list) {
        events.append(VornalisEvent::fromJsonSafe(event));
    }
    return events;
}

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

} // namespace

bool ProVaultOrchestrator::holdsUnsentChanges() const
{
    if (!m_pendingEvents.isEmpty() || !m_sharedVaultsToDelete.isEmpty()) {
        return true;
    }
    for (const auto& [id, sharedVault] : m_sharedVaultOrchestrators) {
        if (!sharedVault->unsentEvents().isEmpty()) {
            return true;
        }
    }
    return false;
}

bool ProVaultOrchestrator::unsentChangesLostAtLock() const { return holdsUnsentChanges() && !m_unsentKept; }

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

QCoro::Task<bool> ProVaultOrchestrator::keepUnsentChanges()
{
    auto self = shared_from_this();
    auto guard = co_await m_unsentMutex.lock();
    // Locked: the queues are gone from memory, and what the file holds stays for the next unlock.
    if (!m_content) {
        co_return m_unsentKept;
    }
    if (m_allowedOffline != true) {
        m_unsentKept = false;
        publishUnsentChanges();
        co_return false;
    }
    // The queues as they are now: a later change waits for this write and writes them again.
    auto changes = std::make_shared<UnsentChanges>();
    changes->events = m_pendingEvents;
    for (const auto& [id, sharedVault] : m_sharedVaultOrchestrators) {
        QList<VornalisEvent> events = sharedVault->unsentEvents();
        if (!events.isEmpty()) {
            changes->sharedVaults.emplace_back(id, std::move(events));
        }
    }
    changes->sharedVaultsToDelete = m_sharedVaultsToDelete;
    std::exception_ptr failure;
    try {
        if (changes->isEmpty()) {
            co_await ProVaultUnsentChangesPersistor::deleteFile(vaultIndex());
        } else {
            const std::shared_ptr<const PasswordKey> key = co_await uploadKey();
            auto write = [changes]() {
                Json object = Json::object();
                object["events"] = eventsToJson(changes->events);
                Json sharedVaults = Json::array();
                for (const auto& [id, events] : changes->sharedVaults) {
                    Json sharedVault = Json::object();
                    sharedVault["id"] = id;
                    sharedVault["events"] = eventsToJson(events);
                    sharedVaults.push_back(std::move(sharedVault));
                }
                object["sharedVaults"] = std::move(sharedVaults);
                Json toDelete = Json::array();
                for (const std::int64_t id : changes->sharedVaultsToDelete) {
                    toDelete.push_back(id);
                }
                object["sharedVaultsToDelete"] = std::move(toDelete);
                return json::dump(object);
            };
            const QByteArray clear = co_await runOnWorker(std::move(write));
            const QString encrypted = co_await VornalisCryptographyV2::encryptUtf8WithPasswordKey(clear, key, false);
            // Written even when the vault was locked meanwhile: these changes are saved.
            co_await ProVaultUnsentChangesPersistor::write(vaultIndex(), encrypted);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, kUnsentContext);
    }
    m_unsentKept = !failure;
    publishUnsentChanges();
    co_return m_unsentKept;
}

QCoro::Task<std::shared_ptr<ProVaultOrchestrator::UnsentChanges>> ProVaultOrchestrator::readUnsentChanges()
{
    auto self = shared_from_this();
    std::exception_ptr failure;
    std::shared_ptr<UnsentChanges> changes;
    try {
        auto guard = co_await m_unsentMutex.lock();
        const std::optional<QString> text = co_await ProVaultUnsentChangesPersistor::read(vaultIndex());
        if (text && !text->isEmpty()) {
            const QByteArray clear = co_await decryptSnapshot(*text);
            auto read = [clear]() {
                const Json object = json::parse(clear);
                auto out = std::make_shared<UnsentChanges>();
                out->events = eventsFromJson(object.at("events"));
                for (const Json& sharedVault : object.at("sharedVaults")) {
                    out->sharedVaults.emplace_back(json::readIntNoFraction(sharedVault, "id"),
                                                   eventsFromJson(sharedVault.at("events")));
                }
                for (const Json& id : object.at("sharedVaultsToDelete")) {
                    if (!id.is_number_integer()) {
                        throw JsonFormatError(QStringLiteral("sharedVaultsToDelete"), QStringLiteral("UnsentChanges"),
                                              QStringLiteral("A shared vault id is not a number"));
                    }
                    out->sharedVaultsToDelete.append(id.get<std::int64_t>());
                }
                return out;
            };
            changes = co_await runOnWorker(std::move(read));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A file that does not open (the master password changed on another device since) is left
        // as it is: written over by the next change, not taken for no changes meanwhile.
        reportExceptionInBackground(failure, kUnsentContext);
    }
    co_return changes;
}

void ProVaultOrchestrator::adoptUnsentChanges(const UnsentChanges& changes)
{
    if (!m_content) {
        return;
    }
    // The vault's own queue was made over an older content than the one just opened: a creation
    // that content holds as it was made (an upload whose answer never came back) is not made
    // again; any other takes a new identifier, and every later event follows it.
    if (!changes.events.isEmpty()) {
        RawProVaultContent asQueued = withoutElements(*m_content);
        QList<VornalisEvent> ignored;
        applyPendingEvents(asQueued, changes.events, ignored, nullptr);
        QList<VornalisEvent> poison;
        IdRemapping remapping;
        applyPendingEvents(*m_content, changes.events, poison, &asQueued, &remapping);
        QList<VornalisEvent> queue;
        for (const VornalisEvent& event : changes.events) {
            if (!poison.contains(event)) {
                queue.append(withIdsRemapped(event, remapping));
            }
        }
        m_pendingEvents = queue + m_pendingEvents;
    }
    for (const auto& [id, events] : changes.sharedVaults) {
        if (const std::shared_ptr<ProSharedVault> shared = sharedVault(id)) {
            shared->restoreUnsentEvents(events);
        } else {
            // The user is no longer a member: nothing can take these changes any more.
            reportExceptionInBackground(
                std::make_exception_ptr(UnknownError(QStringLiteral("Kept changes of a shared vault no longer open"))),
                kUnsentContext);
        }
    }
    for (const std::int64_t id : changes.sharedVaultsToDelete) {
        // Opened again from the server's data: emptied already, it must not show a second time.
        removeSharedVault(id);
        if (!m_sharedVaultsToDelete.contains(id)) {
            m_sharedVaultsToDelete.append(id);
        }
    }
    m_unsentKept = m_allowedOffline == true;
    publishUnsentChanges();
}

void ProVaultOrchestrator::deleteSharedVaultAfterSynchronisation(std::int64_t sharedVaultId)
{
    requireUnlocked();
    removeSharedVault(sharedVaultId);
    if (!m_sharedVaultsToDelete.contains(sharedVaultId)) {
        m_sharedVaultsToDelete.append(sharedVaultId);
    }
    publishUnsentChanges();
}

QCoro::Task<void> ProVaultOrchestrator::finishSharedVaultDeletions()
{
    auto self = shared_from_this();
    const std::uint64_t epoch = m_lockEpoch;
    auto api = m_proApi;
    const QList<std::int64_t> toDelete = m_sharedVaultsToDelete;
    if (toDelete.isEmpty() || !m_content || !api->hasMasterPassword()) {
        co_return;
    }
    for (const std::int64_t id : toDelete) {
        std::exception_ptr failure;
        try {
            co_await api->deleteSharedVaultData(id);
        } catch (...) {
            failure = std::current_exception();
        }
        requireNotLockedSince(epoch);
        if (failure && !isRefusedByServer(failure)) {
            std::rethrow_exception(failure);
        }
        if (failure) {
            reportExceptionInBackground(failure, kUnsentContext);
        }
        m_sharedVaultsToDelete.removeAll(id);
        // The server is done with it: a copy that cannot be updated now is only reported, like any
        // copy written after the server took a change.
        std::exception_ptr copyFailure;
        try {
            co_await ProVaultOfflineCache::removeProSharedVaultOfflineCache(m_allowedOffline.value_or(false), id,
                                                                            vaultIndex());
        } catch (...) {
            copyFailure = std::current_exception();
        }
        if (copyFailure) {
            reportExceptionInBackground(copyFailure, kUnsentContext);
        }
        co_await keepUnsentChanges();
    }
}

} // namespace vornalis
