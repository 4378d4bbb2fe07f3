#pragma once
// What the rest of the window may open of imports and exports: the import screen and the export of
// the open vault. Other features and the start-up include this header only, never the files it
// names.
#include "gui/exchange/import_credentials_screen.h"
#include "gui/exchange/export_vault_flow.h"
