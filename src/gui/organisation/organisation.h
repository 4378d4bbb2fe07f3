#pragma once
// What the rest of the window may open of organisation vaults: enrolling this device and resetting
// a forgotten master password. Other features and the start-up include this header only, never the
// files it names.
#include "gui/organisation/pro_setup_screens.h"
#include "gui/organisation/pro_reset_password_screen.h"
