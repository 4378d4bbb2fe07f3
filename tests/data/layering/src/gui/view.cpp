#include "business_logic/business_state/high.h"
#include "../app/main.h"
