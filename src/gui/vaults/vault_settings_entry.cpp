/*
 * Answers a factory for the settings screen; each call builds a new one, owned by the caller.
 */
#include "gui/vaults/vault_tab_pages.h"

#include "gui/settings/settings.h"

namespace vornalis {

ScreenFactory vaultSettingsScreen()
{
    return []() -> std::unique_ptr<Screen> { return std::make_unique<VaultSettingsScreen>(); };
}

} // namespace vornalis
