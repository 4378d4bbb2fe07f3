#include "gui/pages/vault_tabs/vault_tab_pages.h"

namespace vornalis {

// Not part of the application yet: the vault screen hides its settings button.
ScreenFactory vaultSettingsScreen() { return nullptr; }

} // namespace vornalis
