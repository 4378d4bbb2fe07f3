#pragma once
// What the rest of the window may open or ask of the vaults: the vault list (the first screen), the
// vault screen, unlocking, choosing a vault to unlock, creating a vault. Other features and the
// start-up include this header only, never the files it names.
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "gui/vaults/unlock_flow.h"
#include "gui/vaults/choose_vault_to_unlock.h"
#include "gui/vaults/create_vault_screens.h"
