/*
 * Gives an inline back() that forwards to the window services.
 */
#pragma once
#include "gui/payments/payments.h"
#include "../shell/navigator.h"
#include "gui/theme/theme.h"
#include "../l10n/l10n.h"

inline void back() { windowServices()->back(); }
