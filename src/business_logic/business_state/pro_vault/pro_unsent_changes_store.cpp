#include "business_logic/business_state/pro_vault/pro_unsent_changes_store.h"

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

// What uploads whose answer never came created, read from `object` when it holds them. A damaged
// list costs only the recognition of those uploads (reported), never the changes beside it.
std::optional<UnansweredUploads> uploadsIn(const Json& object)
{
    if (!object.contains("uploads")) {
        return std::nullopt;
    }
    try {
        return UnansweredUploads::fromJson(object.at("uploads"));
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), kUnsentContext);
        return UnansweredUploads();
    }
}

} // namespace

QByteArray ProUnsentChanges::toClearText() const
{
    Json object = Json::object();
    object["events"] = eventsToJson(events);
    Json shared = Json::array();
    for (const auto& [id, queue] : sharedVaults) {
        Json sharedVault = Json::object();
        sharedVault["id"] = id;
        sharedVault["events"] = eventsToJson(queue.events);
        sharedVault["uploads"] = queue.uploads.toJson();
        shared.push_back(std::move(sharedVault));
    }
    object["sharedVaults"] = std::move(shared);
    Json toDelete = Json::array();
    for (const std::int64_t id : sharedVaultsToDelete) {
        toDelete.push_back(id);
    }
    object["sharedVaultsToDelete"] = std::move(toDelete);
    object["uploads"] = uploads.value_or(UnansweredUploads()).toJson();
    return json::dump(object);
}

ProUnsentChanges ProUnsentChanges::fromClearText(const QByteArray& clear)
{
    const Json object = json::parse(clear);
    ProUnsentChanges out;
    out.events = eventsFromJson(object.at("events"));
    for (const Json& sharedVault : object.at("sharedVaults")) {
        ProUnsentSharedChanges queue{eventsFromJson(sharedVault.at("events")),
                                     uploadsIn(sharedVault).value_or(UnansweredUploads())};
        out.sharedVaults.emplace_back(json::readIntNoFraction(sharedVault, "id"), std::move(queue));
    }
    for (const Json& id : object.at("sharedVaultsToDelete")) {
        if (!id.is_number_integer()) {
            throw JsonFormatError(QStringLiteral("sharedVaultsToDelete"), QStringLiteral("UnsentChanges"),
                                  QStringLiteral("A shared vault id is not a number"));
        }
        out.sharedVaultsToDelete.append(id.get<std::int64_t>());
    }
    out.uploads = uploadsIn(object);
    return out;
}

void ProUnsentChangesStore::addSharedVaultToDelete(std::int64_t sharedVaultId)
{
    if (!m_sharedVaultsToDelete.contains(sharedVaultId)) {
        m_sharedVaultsToDelete.append(sharedVaultId);
    }
}

QCoro::Task<bool> ProUnsentChangesStore::keep(HoldingNow holdingNow, KeyFor keyFor)
{
    auto guard = co_await m_mutex.lock();
    // The queues as they are now: a later change waits for this write and writes them again.
    const std::optional<Holding> holding = holdingNow();
    // Locked: the queues are gone from memory, and what the file holds stays for the next unlock.
    if (!holding) {
        co_return m_kept;
    }
    if (!holding->allowedOnDevice) {
        m_kept = false;
        co_return false;
    }
    auto changes = std::make_shared<const ProUnsentChanges>(holding->changes);
    const std::int64_t index = m_vaultIndex;
    std::exception_ptr failure;
    try {
        if (changes->isEmpty()) {
            co_await ProVaultUnsentChangesPersistor::deleteFile(index);
        } else {
            const std::shared_ptr<const PasswordKey> key = co_await keyFor();
            auto write = [changes]() { return changes->toClearText(); };
            const QByteArray clear = co_await runOnWorker(std::move(write));
            const QString encrypted = co_await VornalisCryptographyV2::encryptUtf8WithPasswordKey(clear, key, false);
            // Written even when the vault was locked meanwhile: these changes are saved.
            co_await ProVaultUnsentChangesPersistor::write(index, encrypted);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, kUnsentContext);
    }
    m_kept = !failure;
    co_return m_kept;
}

QCoro::Task<std::shared_ptr<ProUnsentChanges>> ProUnsentChangesStore::read(Decrypt decrypt)
{
    std::exception_ptr failure;
    std::shared_ptr<ProUnsentChanges> changes;
    try {
        auto guard = co_await m_mutex.lock();
        const std::optional<QString> text = co_await ProVaultUnsentChangesPersistor::read(m_vaultIndex);
        if (text && !text->isEmpty()) {
            const QByteArray clear = co_await decrypt(*text);
            auto read = [clear]() {
                return std::make_shared<ProUnsentChanges>(ProUnsentChanges::fromClearText(clear));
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

} // namespace vornalis
