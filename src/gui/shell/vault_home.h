#pragma once
// The open vault's home: the screen an unlocked vault shows first, which a feature opens once it has
// made a vault ready (recovered, paired, its password reset, unlocked for a browser) and goes back
// to once its own screens are done. The window knows it only by its mark (Screen::isVaultHome) and
// by the factory the vaults install at start-up, so that a feature reaches it without knowing the
// vaults' screens.
#include <functional>
#include <memory>

namespace vornalis {

class Screen;

// What the vault's home asks once it has first shown; nothing by default.
struct VaultScreenOptions {
    // A vault just created without a password: ask for one.
    bool promptPasswordSetup = false;
    // Offer biometric unlock, where the device has it.
    bool suggestBiometry = false;
};

using VaultHomeFactory = std::function<std::unique_ptr<Screen>(VaultScreenOptions)>;

// Sets what the vault's home is made of (the vaults install theirs at start-up).
void installVaultHome(VaultHomeFactory make);

// Shows the open vault's home on the window's navigator; nothing without a window or before the
// vaults installed it.
void openVaultHome(VaultScreenOptions options = {});

// Back to the open vault: every screen above the vault's home closes, in `from`'s navigator or,
// without one, in the window's; with no vault's home in the stack, back to the first screen.
void returnToVaultScreen(Screen* from = nullptr);

} // namespace vornalis
