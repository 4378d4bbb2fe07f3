#include "gui/widgets/credential_accesses_button.h"

namespace vornalis {

// Not part of the application yet: the access button of an organisation vault opens nothing.
SharedVaultInfosScreenFactory proSharedVaultInfosScreen() { return nullptr; }

} // namespace vornalis
