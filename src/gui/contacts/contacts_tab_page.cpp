/*
 * Supplies the contacts tab's page: a factory building a ContactListView under the given parent.
 */
#include "gui/vaults/vaults.h"

#include "gui/contacts/contact_list_view.h"

namespace vornalis {

VaultTabPageFactory contactsTabPage()
{
    return [](QWidget* parent) -> QWidget* { return new ContactListView(parent); };
}

} // namespace vornalis
