#pragma once
// What the rest of the window may open or use of the credentials: the credential list of the vault
// screen, its selection bar, the screens of an internet account and of a connector account, and the
// dialogs that name a new folder or choose an internet account (a one-time-password link asks
// which). Other features and the start-up include this header only, never the files it names.
#include "gui/credentials/credentials_view.h"
#include "gui/credentials/selection_bar.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/credentials/connector_account_screens.h"
#include "gui/credentials/folder_dialogs.h"
