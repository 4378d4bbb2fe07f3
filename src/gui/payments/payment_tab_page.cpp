/*
 * Supplies the factory that builds a PaymentsView under the given parent.
 */
#include "gui/vaults/vaults.h"

#include "gui/payments/payments_view.h"

namespace vornalis {

VaultTabPageFactory paymentTabPage()
{
    return [](QWidget* parent) -> QWidget* { return new PaymentsView(parent); };
}

} // namespace vornalis
