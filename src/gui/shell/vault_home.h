#pragma once
// The open vault's home: the screen an unlocked vault shows first, which a feature goes back to once
// its own screens are done. The window knows it only by its mark (Screen::isVaultHome), so that a
// feature returns to it without knowing the vaults' screens.
namespace vornalis {

class Screen;

// Back to the open vault: every screen above the vault's home closes, in `from`'s navigator or,
// without one, in the window's; with no vault's home in the stack, back to the first screen.
void returnToVaultScreen(Screen* from = nullptr);

} // namespace vornalis
