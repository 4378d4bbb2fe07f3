#pragma once
// What the rest of the window may open or use of the settings: the global and the vault settings
// screens, and the open vault's secure-clipboard preference that the start-up follows. Other
// features and the start-up include this header only, never the files it names.
#include "gui/settings/settings_screens.h"

namespace vornalis {

// The settings of the open vault, over the vault screen.
void openVaultSettings();

} // namespace vornalis
