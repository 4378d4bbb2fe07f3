#pragma once
// Unlocking a listed vault from the window: the unlock story with the screens and dialogs it asks
// for.
#include "business_logic/external_models/vault_list.h"

#include <QCoroTask>

#include <functional>

namespace vornalis {

// Runs the unlock of the vault; `onUnlocked` runs once it is unlocked and current.
QCoro::Task<void> selectVaultToUnlock(VaultPublicDescription description, std::function<void()> onUnlocked);

} // namespace vornalis
