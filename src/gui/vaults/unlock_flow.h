#pragma once
// The screens side of unlocking a vault: the unlock story gets the password dialog, the screen that
// chooses a new master password and the error toasts it may need.
#include "business_logic/external_models/vault_list.h"

#include <QCoroTask>

#include <functional>

namespace vornalis {

// Runs the unlock of the vault; `onUnlocked` runs once it is unlocked and current.
QCoro::Task<void> selectVaultToUnlock(VaultPublicDescription description, std::function<void()> onUnlocked);

// Pushes the master password screen and answers the chosen password, or nothing when the user left.
QCoro::Task<std::optional<QString>> askNewMasterPassword(bool requireSpecialCharacters);

// Gives the current vault a master password chosen on the master password screen; `onDone` runs
// once it is saved.
QCoro::Task<void> onDefinePasswordPressed(std::function<void()> onDone);

} // namespace vornalis
