#include "gui/theme/theme.h"
#include "gui/kit/button.h"
