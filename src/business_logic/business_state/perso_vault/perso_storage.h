#pragma once
// The files and settings the personal vault engine reads and writes, in one place: the vault file,
// the per-vault preferences it uses, the erasure of a vault index and the vault list (over the
// persistors and the settings store).
#include "business_logic/external_models/vault_list.h"
#include "business_logic/platform_and_web_services/files/persistors.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace vornalis::perso_storage {

QCoro::Task<void> writeVaultFile(std::int64_t vaultIndex, QString text);
QCoro::Task<std::optional<QString>> readVaultFile(std::int64_t vaultIndex);
// The same file as its bytes (what an unlock reads).
QCoro::Task<std::optional<QByteArray>> readVaultFileBytes(std::int64_t vaultIndex);
// The same file opened, with its first `headBytes` bytes read and the rest to be read through the
// same open file (what an unlock does, so that the key can be derived while the file is read).
QCoro::Task<std::optional<PersoVaultPersistor::Opened>> openVaultFile(std::int64_t vaultIndex, qsizetype headBytes);

// "HAS_PASSWORD": the vault has a master password of its own (else the built-in one).
QCoro::Task<void> setHasPassword(std::int64_t vaultIndex, bool value);
QCoro::Task<bool> hasPassword(std::int64_t vaultIndex);
// "HAS_FORCED_BACKUP_UPDATES": the contacts' backups were renewed once.
QCoro::Task<bool> hasForcedBackupUpdates(std::int64_t vaultIndex);
QCoro::Task<void> setForcedBackupUpdates(std::int64_t vaultIndex);

// "SHARED_VAULTS_TO_EMPTY": the personal shared vaults (element ids) this device dropped whose
// members the server may still list: the synchronisations remove those members.
QCoro::Task<QStringList> sharedVaultsToEmpty(std::int64_t vaultIndex);
QCoro::Task<void> setSharedVaultToEmpty(std::int64_t vaultIndex, QString sharedVaultElementId, bool toEmpty);

// Erasure of a vault index, step by step.
QCoro::Task<void> deleteAllSettingsOfVault(std::int64_t vaultIndex);
QCoro::Task<void> unsetupBiometry(std::int64_t vaultIndex);
QCoro::Task<void> deleteAllFilesOfVault(std::int64_t vaultIndex);
QCoro::Task<void> removeBrowserClientsOfVault(std::int64_t vaultIndex);
// Everything above, strictly in that order (settings, biometric item, files, browser clients); the
// first failure ends the erasure and reaches the caller. Run when a vault is removed and before a
// new vault takes an index.
QCoro::Task<void> clearAllLocalVaultData(std::int64_t vaultIndex);
// Whether a file of the index exists ("vault<index>." prefix).
bool hasFilesOfVault(std::int64_t vaultIndex);

QCoro::Task<PersistableVaultList> readVaultList();
QCoro::Task<void> persistVaultList(PersistableVaultList list);

} // namespace vornalis::perso_storage
