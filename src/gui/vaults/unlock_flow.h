#pragma once
// The screens side of unlocking a vault: the unlock story gets the password dialog, the screen that
// chooses a new master password (shell/create_master_password_screen.h) and the error toasts it may
// need.
#include "business_logic/external_models/vault_list.h"

#include <QCoroTask>

#include <functional>

namespace vornalis {

// Runs the unlock of the vault; `onUnlocked` runs once it is unlocked and current.
QCoro::Task<void> selectVaultToUnlock(VaultPublicDescription description, std::function<void()> onUnlocked);

} // namespace vornalis
