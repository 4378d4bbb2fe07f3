/*
 * Supplies the factory that makes the payments tab under a given parent.
 */
#include "gui/pages/vault_tabs/vault_tab_pages.h"

#include "gui/widgets/payments_view.h"

namespace vornalis {

VaultTabPageFactory paymentTabPage()
{
    return [](QWidget* parent) -> QWidget* { return new PaymentsView(parent); };
}

} // namespace vornalis
