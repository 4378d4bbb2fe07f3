#include "gui/l10n/l10n.h"
#include "../theme/theme.h"
