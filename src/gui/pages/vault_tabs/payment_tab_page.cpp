#include "gui/pages/vault_tabs/vault_tab_pages.h"

namespace vornalis {

// Not part of the application yet: the vault screen leaves this tab out.
VaultTabPageFactory paymentTabPage() { return nullptr; }

} // namespace vornalis
