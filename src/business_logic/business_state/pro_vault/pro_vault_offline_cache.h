#pragma once
// The offline copy of an organisation vault ("vault<index>.OFFLINE_CACHE.json"), kept only while the
// organisation allows it: every write first checks the organisation's flag and deletes the copy
// instead when it is not allowed. The copy only ever holds data the server accepted: it is written
// from downloads and after accepted uploads. One the disk refused to update misses what the server
// took and opens no vault until it is written again: a marker beside it says so past a kill or a
// quit, or, where the disk refuses the marker, the copy is removed. The changes the server has not
// taken yet are kept in a file of their own beside it (see ProVaultOrchestrator::holdsUnsentChanges),
// which goes with it when the organisation no longer allows the copy.
#include "business_logic/external_models/raw_pro_vault_offline_cache_content.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace vornalis {

class ProVaultOfflineCache {
public:
    ProVaultOfflineCache() = delete;

    // The text with its fields 5 and 6 (the password challenge and its code) replaced by as many
    // "*"; it still opens with the master password. Throws std::invalid_argument for a text of
    // fewer than seven "-"-separated fields.
    static QString hideChallenges(const QString& encryptedText);

    // Writes the whole copy (the snapshot masked).
    static QCoro::Task<void> updateFullOfflineCache(bool allowedOffline, bool allowedToExport, QString lastUpdatedAt,
                                                    QString encryptedData, QList<ProSharedVaultRemoteData> sharedVaults,
                                                    std::int64_t vaultIndex);
    // Replaces the snapshot and its stamp of an existing copy (no copy: nothing).
    static QCoro::Task<void> updateProVaultOfflineCache(bool allowedOffline, QString lastUpdatedAt,
                                                        QString encryptedData, std::int64_t vaultIndex);
    // Replaces the record of the same id in place, or appends it (no copy: nothing).
    static QCoro::Task<void> updateProSharedVaultOfflineCache(bool allowedOffline, ProSharedVaultRemoteData record,
                                                              std::int64_t vaultIndex);
    // Removes the first record of that id (no copy: nothing).
    static QCoro::Task<void> removeProSharedVaultOfflineCache(bool allowedOffline, std::int64_t sharedVaultId,
                                                              std::int64_t vaultIndex);
    static QCoro::Task<void> removeOfflineCache(std::int64_t vaultIndex);
    // Nothing when the file is missing or empty; a file that does not read fails.
    static QCoro::Task<std::optional<RawProVaultOfflineCacheContent>> readOfflineCache(std::int64_t vaultIndex);
    // Whether the file exists (even empty) and may open the vault: not when it is known older than
    // what the server took (a write of one of its records failed since, in this process or before).
    static bool hasOfflineCache(std::int64_t vaultIndex);
    // A new process knows no copy to be older than its server.
    static void resetForTests();

    // The network is back: while the window is visible, every unlocked organisation vault in turn
    // uploads what it changed offline and synchronises its shared vaults.
    static QCoro::Task<void> onConnectivityRestored();
};

} // namespace vornalis
