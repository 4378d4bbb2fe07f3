#pragma once
// What the rest of the window may open or use of the credentials: the credential list of the vault
// screen, its selection bar, and the screens of an internet account. Other features include this
// header only, never the files it names.
#include "gui/credentials/credentials_view.h"
#include "gui/credentials/selection_bar.h"
#include "gui/credentials/internet_account_screens.h"
