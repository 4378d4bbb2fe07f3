#pragma once
// Removing a vault from this device, and renaming a personal vault.
#include "business_logic/external_models/vault_list.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>

namespace vornalis {

using AsyncConfirmation = std::function<QCoro::Task<bool>()>;

// Deletes the open vault once the user confirms. onSuccess / onError take no argument.
QCoro::Task<void> storyDeleteUnlockedVault(std::function<void()> onError, std::function<void()> onSuccess,
                                           AsyncConfirmation confirmDeletion);
// Deletes the vault of a vault-list entry once the user confirms; the vault list shows the result.
QCoro::Task<void> storyDeleteLockedVault(std::function<void()> onError, AsyncConfirmation confirmPersoDeletion,
                                         AsyncConfirmation confirmProDeletion, VaultPublicDescription description);
// An unlocked vault first tells its other devices and the server that this device leaves
// (best effort); then the vault is locked, erased from this device and removed from the list.
QCoro::Task<void> subStoryRevokeAndDeletePersoVault(std::int64_t vaultIndex);

// Renames a personal vault in the vault list (the name is local to this device).
QCoro::Task<void> storyRenamePersoVault(QString newName, std::function<void()> onError,
                                       std::function<void()> onSuccess, std::function<void()> onNameTaken,
                                       std::int64_t vaultIndex);

} // namespace vornalis
