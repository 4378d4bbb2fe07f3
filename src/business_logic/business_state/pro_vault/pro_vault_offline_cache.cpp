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

QCoro::Task<void> writeUnlocked(std::int64_t vaultIndex, RawProVaultOfflineCacheContent content)
{
    // The copy holds the whole encrypted vault: it is written out off the interface thread.
    auto write = [content]() { return json::dumpString(content.toJson()); };
    const QString text = co_await runOnWorker(std::move(write));
    co_await ProVaultOfflineCachePersistor::write(vaultIndex, text);
}

// The copy and, with it, the changes kept beside it that the server has not taken: what the
// organisation no longer allows on this device, or what can no longer be sent, goes whole.
QCoro::Task<void> deleteCopy(std::int64_t vaultIndex)
{
    co_await ProVaultOfflineCachePersistor::deleteFile(vaultIndex);
    co_await ProVaultUnsentChangesPersistor::deleteFile(vaultIndex);
}

// Reads the copy, lets `change` edit it and writes it back, all under the copy's lock; nothing
// when there is no copy. Not allowed offline: the copy is deleted.
template <class Change>
QCoro::Task<void> patch(bool allowedOffline, std::int64_t vaultIndex, Change change)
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
    co_await writeUnlocked(vaultIndex, std::move(*content));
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
    co_await writeUnlocked(vaultIndex, std::move(content));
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
    auto patching = patch(allowedOffline, vaultIndex, change);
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
    auto patching = patch(allowedOffline, vaultIndex, change);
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
    auto patching = patch(allowedOffline, vaultIndex, change);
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
    return file_io::exists(VornalisFiles::getFile(ProVaultOfflineCachePersistor::fileName(vaultIndex)));
}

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
