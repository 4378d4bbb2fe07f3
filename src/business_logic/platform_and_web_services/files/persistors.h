#pragma once
// One small persistor per kind of application file. Each reads and writes whole files and
// serialises its own accesses with an AsyncMutex (shared-vault copies: one per file), held until
// the whole operation, worker part included, is over. Absent files give std::nullopt.
#include "business_logic/external_models/vault_list.h"
#include "business_logic/platform_and_web_services/files/file_repair.h"
#include "business_logic/services/cryptography/base64_key_pair.h"
#include "business_logic/services/helpers/date_time.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vornalis {

namespace file_io {
class OpenedFile;
}

// "vaults.json": the local vault list. A damaged file is repaired on reading (trailing
// characters dropped until it parses); the damaged file is first kept beside it as
// "v6-vaults.json.damaged-<time>" and the repair is logged.
// A list, missing, too short to hold anything, damaged or sound, never hides a vault whose files
// are still there: each personal vault file that no entry names gets its entry back, under a name
// made by `recoveredVaultName` (its real name lived only in the list), and the next vault index is
// put above every vault file found; the list so rebuilt is written at once. Organisation vaults
// cannot be rebuilt from their files (the server's address lives only in the list): their files are
// kept, their indexes are not handed out again, and a damaged list tells of them.
class RawVaultListPersistor {
public:
    struct Reading {
        PersistableVaultList list;
        std::optional<FileRepair> repair; // present when the file was damaged and mended
        QList<std::int64_t> recoveredVaults; // personal vaults listed again from their files
        // Organisation vaults whose files were found, and that no entry names any more.
        QList<std::int64_t> unlistedOrganisationVaults;
    };

    static inline const QString kFileName = QStringLiteral("vaults.json");
    // The name a personal vault listed again from its file gets; "Vault <index>" until the
    // interface sets its own words.
    static std::function<QString(std::int64_t vaultIndex)> recoveredVaultName;
    static QCoro::Task<PersistableVaultList> read();
    // The same read, telling the start-up code whether the file had to be repaired.
    static QCoro::Task<Reading> readWithRepairOutcome();
    static QCoro::Task<void> persist(PersistableVaultList list);
};

// "vault<index>.DATA.txt": the personal vault file; one lock for every index; the file access
// runs on a background worker.
class PersoVaultPersistor {
public:
    static QString fileName(std::int64_t vaultIndex);
    static QCoro::Task<void> write(std::int64_t vaultIndex, QString text);
    static QCoro::Task<std::optional<QString>> read(std::int64_t vaultIndex);
    // The file's bytes as stored (what an unlock reads: no text copy of megabytes).
    static QCoro::Task<std::optional<QByteArray>> readBytes(std::int64_t vaultIndex);
    // The file opened with its first `headBytes` bytes read. The lock is held for that much only:
    // the rest is read later through the same open file, which an atomic write does not change.
    struct Opened {
        std::shared_ptr<file_io::OpenedFile> file;
        QByteArray head;
    };
    static QCoro::Task<std::optional<Opened>> open(std::int64_t vaultIndex, qsizetype headBytes);
};

// "vault<index>.sharedVault<svElId>.txt": local copies of personal shared vaults; one lock per
// file name, so different shared vaults are written in parallel.
class PersoSharedVaultPersistor {
public:
    // Throws std::invalid_argument for an element identifier that could leave the directory.
    static QString fileName(std::int64_t vaultIndex, const QString& svElId);
    static QCoro::Task<void> write(std::int64_t vaultIndex, QString svElId, QString text);
    static QCoro::Task<std::optional<QString>> read(std::int64_t vaultIndex, QString svElId);
    static bool hasFile(std::int64_t vaultIndex, const QString& svElId);
    static QCoro::Task<void> deleteFile(std::int64_t vaultIndex, QString svElId);
};

// "vault<index>.<Kind::kSuffix>": a file an organisation vault keeps beside its offline copy,
// read and written whole, atomically, on a background worker. Each kind of file has its own lock,
// shared by every vault index, so one kind is never held up behind the other.
template <typename Kind>
class ProVaultFilePersistor {
public:
    static QString fileName(std::int64_t vaultIndex);
    static QCoro::Task<void> write(std::int64_t vaultIndex, QString text);
    static QCoro::Task<std::optional<QString>> read(std::int64_t vaultIndex);
    static QCoro::Task<void> deleteFile(std::int64_t vaultIndex);
};

// "vault<index>.OFFLINE_CACHE.json": the offline copy of an organisation vault.
struct ProVaultOfflineCacheFile {
    static constexpr const char* kSuffix = "OFFLINE_CACHE.json";
};
using ProVaultOfflineCachePersistor = ProVaultFilePersistor<ProVaultOfflineCacheFile>;
extern template class ProVaultFilePersistor<ProVaultOfflineCacheFile>;

// "vault<index>.OFFLINE_CACHE_BEHIND.txt", empty: present while the offline copy beside it misses
// what the server took (the disk refused to update it); such a copy opens no vault.
struct ProVaultOfflineCacheBehindFile {
    static constexpr const char* kSuffix = "OFFLINE_CACHE_BEHIND.txt";
};
using ProVaultOfflineCacheBehindPersistor = ProVaultFilePersistor<ProVaultOfflineCacheBehindFile>;
extern template class ProVaultFilePersistor<ProVaultOfflineCacheBehindFile>;

// "vault<index>.UNSENT_CHANGES.txt": the changes made to an organisation vault that its server has
// not taken yet, kept beside the offline copy (encrypted by the vault, written atomically).
struct ProVaultUnsentChangesFile {
    static constexpr const char* kSuffix = "UNSENT_CHANGES.txt";
};
using ProVaultUnsentChangesPersistor = ProVaultFilePersistor<ProVaultUnsentChangesFile>;
extern template class ProVaultFilePersistor<ProVaultUnsentChangesFile>;

// "vault<index>.SHARES_TO_PLACE.json": the numbers of the shared vaults the server made to share a
// credential whose placement in the vault it has not taken yet; nothing else of the vault.
struct ProVaultSharesToPlaceFile {
    static constexpr const char* kSuffix = "SHARES_TO_PLACE.json";
};
using ProVaultSharesToPlacePersistor = ProVaultFilePersistor<ProVaultSharesToPlaceFile>;
extern template class ProVaultFilePersistor<ProVaultSharesToPlaceFile>;

// "vault<index>.UNSENT_CHANGES_SET_ASIDE.txt", then "vault<index>.UNSENT_CHANGES_SET_ASIDE-2.txt" and
// on: files of unsent changes that did not open with the master password held when they were read
// (it was changed on another device meanwhile), moved aside whole so that no later change writes
// over them, until they are opened with the password they were written with. Only the removal of
// the vault from this device removes them otherwise.
class ProVaultSetAsideUnsentChangesPersistor {
public:
    static QString fileName(std::int64_t vaultIndex, int number);
    // The numbers of the vault's set-aside files, in increasing order (the oldest first).
    static QList<int> numbers(std::int64_t vaultIndex);
    // Moves the vault's file of unsent changes aside under the next number (a rename in the same
    // folder: nothing is written, so a full disk does not stop it); that number, or nothing when
    // there is no such file.
    static QCoro::Task<std::optional<int>> setAside(std::int64_t vaultIndex);
    static QCoro::Task<std::optional<QString>> read(std::int64_t vaultIndex, int number);
    static QCoro::Task<void> deleteFile(std::int64_t vaultIndex, int number);
};

// "vault<index>.<Kind::kSuffix>": one of the organisation device's key pairs, each kind with its
// own lock. Stored sealed with LocalDataProtection; a clear {"public","private"} file is still read.
template <typename Kind>
class ProDeviceKeyPairPersistor {
public:
    static QString fileName(std::int64_t vaultIndex);
    static QCoro::Task<void> set(std::int64_t vaultIndex, Base64KeyPair keyPair);
    static QCoro::Task<std::optional<Base64KeyPair>> get(std::int64_t vaultIndex);
};

// "vault<index>.deviceAuthenticationKeyPair.txt": the organisation device's signing key pair.
struct ProDeviceAuthenticationKeyPairFile {
    static constexpr const char* kSuffix = "deviceAuthenticationKeyPair.txt";
};
using ProDeviceAuthenticationKeyPairPersistor = ProDeviceKeyPairPersistor<ProDeviceAuthenticationKeyPairFile>;
extern template class ProDeviceKeyPairPersistor<ProDeviceAuthenticationKeyPairFile>;

// "vault<index>.devicePasswordBackupKeyPair.txt": the device's key pair for its master-password backups.
struct ProDevicePasswordBackupKeyPairFile {
    static constexpr const char* kSuffix = "devicePasswordBackupKeyPair.txt";
};
using ProDevicePasswordBackupKeyPairPersistor = ProDeviceKeyPairPersistor<ProDevicePasswordBackupKeyPairFile>;
extern template class ProDeviceKeyPairPersistor<ProDevicePasswordBackupKeyPairFile>;

// "gpo-configuration.json": the administrator's pre-configuration, read only.
class GpoConfigurationPersistor {
public:
    static inline const QString kFileName = QStringLiteral("gpo-configuration.json");
    static QCoro::Task<std::optional<QString>> get();
};

// "uuid": this installation's device identifier, created on first read.
class DeviceUUIDPersistor {
public:
    static inline const QString kFileName = QStringLiteral("uuid");
    static QCoro::Task<QString> get();
    // The file's modification time (the installation date), or now when there is no file.
    static DateTime getUUIDCreationDate();
};

// The process-wide device identifier, filled once at start-up.
class DeviceUUID {
public:
    static QCoro::Task<void> init();
    static QString value();
};

} // namespace vornalis
