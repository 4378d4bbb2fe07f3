/*
 * Two free functions that act on the window: show() goes through RootView, back() through
 * windowServices().
 */
#include "gui/payments/payments.h"
#include "gui/kit/button.h"
#include "gui/shell/navigator.h"
#include "../credentials/credential_tile.h"
#include "gui/credentials/credentials.h"
#include "gui/startup/bootstrap.h"

void show() { RootView::instance()->showDialog(nullptr); }
void back() { windowServices()->back(); }
// windowServices() named in a comment
