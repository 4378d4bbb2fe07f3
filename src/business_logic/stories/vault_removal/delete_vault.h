#pragma once
// Removing a vault from this device: the open one, or one picked in the vault list.
#include "business_logic/external_models/vault_list.h"

#include <QCoroTask>

#include <functional>

namespace vornalis {

using AsyncConfirmation = std::function<QCoro::Task<bool>()>;

// Deletes the open vault once the user confirms. onSuccess / onError take no argument.
// An organisation vault whose server is gone or cannot be reached cannot revoke this device: once
// the user confirms `confirmLocalOnlyDeletion` (when given) it is removed from this device only.
QCoro::Task<void> storyDeleteUnlockedVault(std::function<void()> onError, std::function<void()> onSuccess,
                                           AsyncConfirmation confirmDeletion,
                                           AsyncConfirmation confirmLocalOnlyDeletion = {});
// Deletes the vault of a vault-list entry once the user confirms; the vault list shows the result.
QCoro::Task<void> storyDeleteLockedVault(std::function<void()> onError, AsyncConfirmation confirmPersoDeletion,
                                         AsyncConfirmation confirmProDeletion, VaultPublicDescription description,
                                         AsyncConfirmation confirmLocalOnlyDeletion = {});

} // namespace vornalis
