#pragma once
// What the rest of the window may open or ask of the vaults: the vault list (the first screen), and
// what the start-up installs: the vault screen as the window's vault home, and the unlock of a
// vault with its chooser, which the other features reach through the shell. Other features and
// the start-up include this header only; the rest of vaults/ is its own.
#include <memory>

namespace vornalis {

class Screen;

// The vaults known on this device, the window's first screen.
std::unique_ptr<Screen> makeVaultListScreen();

// Installs the vault screen as the window's vault home (shell/vault_home.h), before the first
// vault opens.
void useVaultScreen();

// Installs the vaults' unlock and vault chooser as the window's way of unlocking a vault
// (shell/vault_unlock.h), before links are read.
void useVaultUnlocking();

} // namespace vornalis
