#include "business_logic/business_state/pro_vault/pro_vault_offline_cache.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/platform_and_web_services/logging/local_logger.h"
#include "business_logic/services/cryptography/run_on_worker.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/helpers/async_mutex.h"

#include <QSet>
#include <QStringList>

#include <map>
#include <memory>
#include <stdexcept>

namespace vornalis {

namespace {

// A patch reads, changes and writes the copy: patches of one copy must not interleave (several
// shared vaults are synchronised at once), so each vault's copy has its own lock over the whole
// patch. The persistor serialises single reads and writes besides.
AsyncMutex& copyMutex(std::int64_t vaultIndex)
{
    static std::map<std::int64_t, std::unique_ptr<AsyncMutex>> mutexes;
    auto& slot = mutexes[vaultIndex];
    if (!slot) {
        slot = std::make_unique<AsyncMutex>();
    }
    return *slot;
}

QCoro::Task<std::optional<RawProVaultOfflineCacheContent>> readUnlocked(std::int64_t vaultIndex)
{
    const std::optional<QString> text = co_await ProVaultOfflineCachePersistor::read(vaultIndex);
    if (!text || text->isEmpty()) {
        co_return std::nullopt;
    }
    co_return RawProVaultOfflineCacheContent::fromJson(json::parse(*text));
}

// What of each vault's copy on disk this process knows to be older than what the server took: the
// records whose write failed ("vault" for the vault's own, a shared vault's id for its record, "*"
// for the whole copy) since the last whole copy written.
std::map<std::int64_t, QSet<QString>>& recordsBehind()
{
    static std::map<std::int64_t, QSet<QString>> behind;
    return behind;
}

const QString kWholeCopy = QStringLiteral("*");
const QString kVaultRecord = QStringLiteral("vault");

bool markedBehind(std::int64_t vaultIndex)
{
    return file_io::exists(VornalisFiles::getFile(ProVaultOfflineCacheBehindPersistor::fileName(vaultIndex)));
}

// Awaits `step`, a file beside the copy written or removed: whether it was. A refusal is never
// raised: it is reported under `context`, when one is given.
QCoro::Task<bool> succeeds(QCoro::Task<void> step, QString context)
{
    std::exception_ptr failure;
    try {
        co_await std::move(step);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !context.isEmpty()) {
        reportExceptionInBackground(failure, context);
    }
    co_return !failure;
}

// The copy left on disk misses what the server took. Memory knows it, but a kill or a quit forgets
// it, and the next unlock with the server away would open that copy: a marker beside it says so
// past them. Where the disk refuses the marker too (its refusal is the copy's own), the copy goes:
// removing a file takes no room on a full disk; the next download writes it whole again, and the
// changes kept beside it stay. Where the disk refuses even that (read-only), memory alone knows it,
// for as long as this process lives.
QCoro::Task<void> keepKnownBehind(std::int64_t vaultIndex)
{
    auto marking = ProVaultOfflineCacheBehindPersistor::write(vaultIndex, QString());
    if (!co_await succeeds(std::move(marking), QString())) {
        auto removing = ProVaultOfflineCachePersistor::deleteFile(vaultIndex);
        co_await succeeds(std::move(removing), QStringLiteral("keepKnownBehind"));
    }
}

// The copy is up to date again: its marker goes. One the disk keeps only holds the copy back.
QCoro::Task<void> unmarkBehind(std::int64_t vaultIndex)
{
    if (markedBehind(vaultIndex)) {
        auto removing = ProVaultOfflineCacheBehindPersistor::deleteFile(vaultIndex);
        co_await succeeds(std::move(removing), QStringLiteral("unmarkBehind"));
    }
}

// Writes the copy, `record` (or the whole copy) changed. Until such a write succeeds, the copy left
// on disk misses what the server took: opened offline, it would show changes said synchronised
// undone, and the user would make them again over it (an un-share made twice leaves two copies).
QCoro::Task<void> writeUnlocked(std::int64_t vaultIndex, RawProVaultOfflineCacheContent content, QString record)
{
    // The copy holds the whole encrypted vault: it is written out off the interface thread.
    auto write = [content]() { return json::dumpString(content.toJson()); };
    const QString text = co_await runOnWorker(std::move(write));
    if (recordsBehind()[vaultIndex].isEmpty() && markedBehind(vaultIndex)) {
        // Marked by an earlier process, which did not say which records: only a whole copy mends it.
        recordsBehind()[vaultIndex].insert(kWholeCopy);
    }
    recordsBehind()[vaultIndex].insert(record);
    std::exception_ptr refused;
    try {
        co_await ProVaultOfflineCachePersistor::write(vaultIndex, text);
    } catch (...) {
        refused = std::current_exception();
    }
    if (refused) {
        co_await keepKnownBehind(vaultIndex);
        std::rethrow_exception(refused);
    }
    if (record == kWholeCopy) {
        recordsBehind().erase(vaultIndex);
    } else {
        recordsBehind()[vaultIndex].remove(record);
    }
    if (recordsBehind()[vaultIndex].isEmpty()) {
        co_await unmarkBehind(vaultIndex);
    }
}

// The copy and, with it, the changes kept beside it that the server has not taken: what the
// organisation no longer allows on this device, or what can no longer be sent, goes whole.
QCoro::Task<void> deleteCopy(std::int64_t vaultIndex)
{
    co_await ProVaultOfflineCachePersistor::deleteFile(vaultIndex);
    recordsBehind().erase(vaultIndex);
    co_await ProVaultOfflineCacheBehindPersistor::deleteFile(vaultIndex);
    co_await ProVaultUnsentChangesPersistor::deleteFile(vaultIndex);
}

// Reads the copy, lets `change` edit its `record` and writes it back, all under the copy's lock;
// nothing when there is no copy. Not allowed offline: the copy is deleted.
template <class Change>
QCoro::Task<void> patch(bool allowedOffline, std::int64_t vaultIndex, QString record, Change change)
{
    auto guard = co_await copyMutex(vaultIndex).lock();
    if (!allowedOffline) {
        co_await deleteCopy(vaultIndex);
        co_return;
    }
    std::optional<RawProVaultOfflineCacheContent> content = co_await readUnlocked(vaultIndex);
    if (!content) {
        co_return;
    }
    change(*content);
    co_await writeUnlocked(vaultIndex, std::move(*content), record);
}

} // namespace

QString ProVaultOfflineCache::hideChallenges(const QString& encryptedText)
{
    // Fields 5 and 6 lie between the 5th and the 7th "-" (or the end for a text of seven fields);
    // the rest, the whole vault, is copied once.
    qsizetype start = -1;
    for (int dash = 0; dash < 5; ++dash) {
        start = encryptedText.indexOf(QLatin1Char('-'), start + 1);
        if (start < 0) {
            throw std::invalid_argument("The encrypted vault has too few fields to mask its challenge");
        }
    }
    const qsizetype sixth = encryptedText.indexOf(QLatin1Char('-'), start + 1);
    if (sixth < 0) {
        throw std::invalid_argument("The encrypted vault has too few fields to mask its challenge");
    }
    qsizetype end = encryptedText.indexOf(QLatin1Char('-'), sixth + 1);
    if (end < 0) {
        end = encryptedText.size();
    }
    QString masked = encryptedText;
    for (qsizetype i = start + 1; i < end; ++i) {
        if (i != sixth) {
            masked[i] = QLatin1Char('*');
        }
    }
    return masked;
}

QCoro::Task<void> ProVaultOfflineCache::updateFullOfflineCache(bool allowedOffline, bool allowedToExport,
                                                               QString lastUpdatedAt, QString encryptedData,
                                                               QList<ProSharedVaultRemoteData> sharedVaults,
                                                               std::int64_t vaultIndex)
{
    LocalLogger::log(QStringLiteral("updateFullOfflineCache"));
    auto guard = co_await copyMutex(vaultIndex).lock();
    if (!allowedOffline) {
        co_await deleteCopy(vaultIndex);
        co_return;
    }
    RawProVaultOfflineCacheContent content{hideChallenges(encryptedData), sharedVaults, lastUpdatedAt, allowedToExport};
    co_await writeUnlocked(vaultIndex, std::move(content), kWholeCopy);
}

QCoro::Task<void> ProVaultOfflineCache::updateProVaultOfflineCache(bool allowedOffline, QString lastUpdatedAt,
                                                                   QString encryptedData, std::int64_t vaultIndex)
{
    LocalLogger::log(QStringLiteral("updateProVaultOfflineCache"));
    const QString masked = allowedOffline ? hideChallenges(encryptedData) : QString();
    auto change = [&](RawProVaultOfflineCacheContent& content) {
        content.lastUpdatedAt = lastUpdatedAt;
        content.encryptedDataWithoutChallenge = masked;
    };
    auto patching = patch(allowedOffline, vaultIndex, kVaultRecord, change);
    co_await std::move(patching);
}

QCoro::Task<void> ProVaultOfflineCache::updateProSharedVaultOfflineCache(bool allowedOffline,
                                                                         ProSharedVaultRemoteData record,
                                                                         std::int64_t vaultIndex)
{
    LocalLogger::log(QStringLiteral("updateProSharedVaultOfflineCache"));
    auto change = [&](RawProVaultOfflineCacheContent& content) {
        for (ProSharedVaultRemoteData& cached : content.sharedVaults) {
            if (cached.id == record.id) {
                cached = record;
                return;
            }
        }
        content.sharedVaults.append(record);
    };
    auto patching = patch(allowedOffline, vaultIndex, QString::number(record.id), change);
    co_await std::move(patching);
}

QCoro::Task<void> ProVaultOfflineCache::removeProSharedVaultOfflineCache(bool allowedOffline,
                                                                         std::int64_t sharedVaultId,
                                                                         std::int64_t vaultIndex)
{
    LocalLogger::log(QStringLiteral("removeProSharedVaultOfflineCache"));
    auto change = [&](RawProVaultOfflineCacheContent& content) {
        for (qsizetype i = 0; i < content.sharedVaults.size(); ++i) {
            if (content.sharedVaults.at(i).id == sharedVaultId) {
                content.sharedVaults.removeAt(i);
                return;
            }
        }
    };
    auto patching = patch(allowedOffline, vaultIndex, QString::number(sharedVaultId), change);
    co_await std::move(patching);
}

QCoro::Task<void> ProVaultOfflineCache::removeOfflineCache(std::int64_t vaultIndex)
{
    LocalLogger::log(QStringLiteral("removeOfflineCache"));
    auto guard = co_await copyMutex(vaultIndex).lock();
    co_await deleteCopy(vaultIndex);
}

QCoro::Task<std::optional<RawProVaultOfflineCacheContent>>
ProVaultOfflineCache::readOfflineCache(std::int64_t vaultIndex)
{
    LocalLogger::log(QStringLiteral("readOfflineCache"));
    auto guard = co_await copyMutex(vaultIndex).lock();
    co_return co_await readUnlocked(vaultIndex);
}

bool ProVaultOfflineCache::hasOfflineCache(std::int64_t vaultIndex)
{
    const auto behind = recordsBehind().find(vaultIndex);
    if ((behind != recordsBehind().end() && !behind->second.isEmpty()) || markedBehind(vaultIndex)) {
        return false;
    }
    return file_io::exists(VornalisFiles::getFile(ProVaultOfflineCachePersistor::fileName(vaultIndex)));
}

void ProVaultOfflineCache::resetForTests() { recordsBehind().clear(); }

QCoro::Task<void> ProVaultOfflineCache::onConnectivityRestored()
{
    LocalLogger::log(QStringLiteral("onConnectivityRestored"));
    AppStateServices& app = appStateServices();
    if (!app.isAppVisible()) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        for (const auto& vault : vaultListServices().proVaults()) {
            if (!vault->isUnlocked()) {
                continue;
            }
            app.syncLoaderStart();
            co_await vault->launchFullSynchro(true);
            app.syncLoaderSuccess();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        app.syncLoaderFailure();
        reportExceptionInBackground(failure, QStringLiteral("onConnectivityRestored"));
    }
}

} // namespace vornalis
