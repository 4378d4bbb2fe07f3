#pragma once
// What the rest of the window may open or ask of the vaults: the vault list (the first screen), the
// vault screen as the window's vault home, unlocking a vault, and choosing a vault to unlock for a
// link. Other features and the start-up include this header only; the rest of vaults/ is its own.
#include "business_logic/external_models/vault_list.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace vornalis {

class Screen;

// The vaults known on this device, the window's first screen.
std::unique_ptr<Screen> makeVaultListScreen();

// Installs the vault screen as the window's vault home (shell/vault_home.h), before the first
// vault opens.
void useVaultScreen();

// Runs the unlock of the vault; `onUnlocked` runs once it is unlocked and current.
QCoro::Task<void> selectVaultToUnlock(VaultPublicDescription description, std::function<void()> onUnlocked);

// The chosen vault once unlocked and open: its index and whether it is an organisation's.
using OnVaultUnlocked = std::function<void(std::int64_t vaultIndex, bool isPro)>;

// The full-page vault chooser of a link that needs a vault: replaces a chooser already open, pushes
// a new one and completes when it closes.
QCoro::Task<void> showChooseVaultToUnlockPage(std::function<void()> onCancel, OnVaultUnlocked onUnlocked,
                                              bool personalVaultsOnly, QString title);

} // namespace vornalis
