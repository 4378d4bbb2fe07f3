#pragma once
// What the rest of the window may open or use of trusted contacts: the contacts tab of the vault
// screen, inviting a contact, choosing one, and recovering a vault with a contact's help. Other features and the start-up include this
// header only, never the files it names.
#include "gui/contacts/new_contact_screens.h"
#include "gui/contacts/trusted_contact_picker.h"
#include "gui/contacts/vault_recovery_screens.h"

class QWidget;

namespace vornalis {

// The trusted contacts of the open personal vault, the page of its tab (an organisation vault has
// none).
QWidget* makeContactsPage(QWidget* parent);

} // namespace vornalis
