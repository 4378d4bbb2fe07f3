#include "business_logic/business_state/pro_vault/pro_unsent_changes_store.h"

#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/services/cryptography/run_on_worker.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <nlohmann/json.hpp>

#include <limits>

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

// Which copy each un-share made, read from `object` when it holds them. A damaged list costs only
// finding those copies by identifier (reported), never the changes beside it.
std::map<std::int64_t, QString> unshareCopiesIn(const Json& object)
{
    std::map<std::int64_t, QString> copies;
    if (!object.contains("unshareCopies")) {
        return copies;
    }
    try {
        const Json& list = object.at("unshareCopies");
        if (!list.is_array()) {
            throw JsonFormatError(QStringLiteral("unshareCopies"), QStringLiteral("UnsentChanges"),
                                  QStringLiteral("The un-shares' copies are not a list"));
        }
        for (const Json& pair : list) {
            copies[json::readIntNoFraction(pair, "sharedVault")] = json::readString(pair, "copy");
        }
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), kUnsentContext);
        copies.clear();
    }
    return copies;
}

// The file as written: the count of its changes beside their encrypted text.
QString fileText(int changeCount, const QString& encrypted)
{
    Json object = Json::object();
    object["changeCount"] = changeCount;
    object["encrypted"] = json::write(encrypted);
    return json::dumpString(object);
}

struct FileContent {
    std::optional<int> changeCount; // none in a file of an earlier version
    QString encrypted;
};

FileContent fileContent(const QString& text)
{
    if (!text.startsWith(QLatin1Char('{'))) {
        return {std::nullopt, text};
    }
    const Json object = json::parse(text.toUtf8());
    const std::int64_t count = json::readIntNoFraction(object, "changeCount");
    if (count < 0 || count > std::numeric_limits<int>::max()) {
        throw JsonFormatError(QStringLiteral("changeCount"), QStringLiteral("UnsentChanges"),
                              QStringLiteral("The count of kept changes is out of range"));
    }
    return {int(count), json::readString(object, "encrypted")};
}

} // namespace

int ProUnsentChanges::count() const
{
    qsizetype changes = events.size() + sharedVaultsToDelete.size();
    for (const auto& [id, queue] : sharedVaults) {
        changes += queue.events.size();
    }
    return int(changes);
}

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
    Json copies = Json::array();
    for (const auto& [id, copy] : unshareCopies) {
        Json pair = Json::object();
        pair["sharedVault"] = id;
        pair["copy"] = json::write(copy);
        copies.push_back(std::move(pair));
    }
    object["unshareCopies"] = std::move(copies);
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
    out.unshareCopies = unshareCopiesIn(object);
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
    // The set-aside files whose changes these queues hold (queued before this write's turn).
    const QList<int> settled = m_setAsideQueued;
    m_refusal = nullptr;
    if (!holding->allowedOnDevice) {
        m_kept = false;
        m_behind = nullptr;
        if (holding->changes.isEmpty()) {
            co_await removeSetAside(settled);
        }
        co_return false;
    }
    if (m_blocked) {
        // What the file holds could not be read nor set aside: writing would lose it.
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
            co_await ProVaultUnsentChangesPersistor::write(index, fileText(changes->count(), encrypted));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, kUnsentContext);
        if (isRefusedWrite(failure)) {
            m_refusal = failure;
        }
        // An atomic write that failed leaves what was there: an older file, or none. The set-aside
        // files these queues took in stay too, and the next start would queue their changes again
        // over whatever was sent since.
        m_behind = (m_fileOnDisk || !settled.isEmpty()) ? failure : nullptr;
    } else {
        co_await removeSetAside(settled);
        m_fileOnDisk = !changes->isEmpty();
        m_behind = nullptr;
    }
    m_kept = !failure;
    co_return m_kept;
}

QCoro::Task<std::shared_ptr<ProUnsentChanges>> ProUnsentChangesStore::read(Decrypt decrypt)
{
    auto guard = co_await m_mutex.lock();
    m_blocked = false;
    m_behind = nullptr;
    m_fileOnDisk = true;
    std::optional<QString> text;
    std::exception_ptr failure;
    try {
        text = co_await ProVaultUnsentChangesPersistor::read(m_vaultIndex);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Not readable now (its permissions, a folder gone): left as it is, and not written over.
        reportExceptionInBackground(failure, kUnsentContext);
        m_blocked = true;
        co_return std::shared_ptr<ProUnsentChanges>();
    }
    if (!text || text->isEmpty()) {
        m_fileOnDisk = text.has_value();
        co_return std::shared_ptr<ProUnsentChanges>();
    }
    std::shared_ptr<ProUnsentChanges> changes;
    try {
        const QByteArray clear = co_await decrypt(fileContent(*text).encrypted);
        auto read = [clear]() { return std::make_shared<ProUnsentChanges>(ProUnsentChanges::fromClearText(clear)); };
        changes = co_await runOnWorker(std::move(read));
    } catch (...) {
        failure = std::current_exception();
    }
    if (isA<VaultLockedException>(failure)) {
        // The vault locked while its password was wanted: the file was not tried, and stays.
        m_blocked = true;
    } else if (failure) {
        // Written under another master password (changed on another device since), or damaged: set
        // aside for the password it opens with, never taken for no changes nor written over.
        reportExceptionInBackground(failure, kUnsentContext);
        co_await setAsideLocked();
    }
    co_return changes;
}

QCoro::Task<void> ProUnsentChangesStore::setAsideLocked()
{
    std::exception_ptr failure;
    try {
        co_await ProVaultSetAsideUnsentChangesPersistor::setAside(m_vaultIndex);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, kUnsentContext);
        m_blocked = true;
    } else {
        m_fileOnDisk = false;
    }
}

bool ProUnsentChangesStore::holdsSetAside() const
{
    try {
        return !ProVaultSetAsideUnsentChangesPersistor::numbers(m_vaultIndex).isEmpty();
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), kUnsentContext);
        return false;
    }
}

QCoro::Task<std::vector<ProUnsentChangesStore::SetAside>> ProUnsentChangesStore::openSetAside(Decrypt decrypt)
{
    std::vector<SetAside> opened;
    for (const int number : ProVaultSetAsideUnsentChangesPersistor::numbers(m_vaultIndex)) {
        std::exception_ptr failure;
        try {
            const std::optional<QString> text =
                co_await ProVaultSetAsideUnsentChangesPersistor::read(m_vaultIndex, number);
            if (text && !text->isEmpty()) {
                const QByteArray clear = co_await decrypt(fileContent(*text).encrypted);
                auto read = [clear]() { return ProUnsentChanges::fromClearText(clear); };
                ProUnsentChanges changes = co_await runOnWorker(std::move(read));
                opened.push_back(SetAside{number, std::move(changes)});
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Another password's file waits for its own; anything else is reported, and the file stays.
        if (failure && !isA<WrongMasterPasswordException>(failure)) {
            reportExceptionInBackground(failure, kUnsentContext);
        }
    }
    co_return opened;
}

QCoro::Task<ProUnsentChangesStore::KeptCount> ProUnsentChangesStore::countKept(std::int64_t vaultIndex)
{
    const std::optional<QString> text = co_await ProVaultUnsentChangesPersistor::read(vaultIndex);
    if (!text || text->isEmpty()) {
        co_return KeptCount{};
    }
    co_return KeptCount{true, fileContent(*text).changeCount};
}

void ProUnsentChangesStore::setAsideQueued(const QList<int>& numbers)
{
    for (const int number : numbers) {
        if (!m_setAsideQueued.contains(number)) {
            m_setAsideQueued.append(number);
        }
    }
}

QCoro::Task<void> ProUnsentChangesStore::removeSetAside(QList<int> numbers)
{
    for (const int number : numbers) {
        std::exception_ptr failure;
        try {
            co_await ProVaultSetAsideUnsentChangesPersistor::deleteFile(m_vaultIndex, number);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Its changes are kept (or sent) all the same; the file is opened again at a later
            // unlock.
            reportExceptionInBackground(failure, kUnsentContext);
        }
        m_setAsideQueued.removeAll(number);
    }
}

} // namespace vornalis
