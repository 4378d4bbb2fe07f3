/*
 * RootView::instance() returns null here, and install() discards that result.
 */
#include "gui/shell/navigator.h"
#include "gui/kit/button.h"
#include "../theme/theme.h"
#include "gui/payments/payments.h"
#include "gui/startup/bootstrap.h"

RootView* RootView::instance() { return nullptr; }
void install() { RootView::instance(); }
