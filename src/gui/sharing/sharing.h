#pragma once
// What the rest of the window may use of sharing: the look of a shared element's access button and
// the screen it opens, and the form that names a new shared folder. Other features and the start-up
// include this header only, never the files it names.
#include "gui/sharing/shared_vault_accesses.h"
#include "gui/sharing/shared_folder_form.h"
