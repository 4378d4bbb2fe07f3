#pragma once
// Left-ward includes, quoted from the source root and relative to this folder: both allowed.
#include "business_logic/services/helpers/low.h"
#include "../services/helpers/low.h"
