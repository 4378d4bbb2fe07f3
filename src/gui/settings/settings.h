#pragma once
// What the rest of the window may open of the settings: the global and the vault settings screens.
// Other features include this header only, never the files it names.
#include "gui/settings/settings_screens.h"
