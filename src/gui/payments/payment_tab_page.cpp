#include "gui/vaults/vault_tab_pages.h"

#include "gui/payments/payments_view.h"

namespace vornalis {

VaultTabPageFactory paymentTabPage()
{
    return [](QWidget* parent) -> QWidget* { return new PaymentsView(parent); };
}

} // namespace vornalis
