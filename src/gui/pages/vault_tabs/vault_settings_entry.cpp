/*
 * Supplies the factory that makes the vault settings screen, owned by its caller.
 */
#include "gui/pages/vault_tabs/vault_tab_pages.h"

#include "gui/pages/settings_screens.h"

namespace vornalis {

ScreenFactory vaultSettingsScreen()
{
    return []() -> std::unique_ptr<Screen> { return std::make_unique<VaultSettingsScreen>(); };
}

} // namespace vornalis
