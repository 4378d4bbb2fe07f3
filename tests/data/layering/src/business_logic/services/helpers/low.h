#pragma once
// A lower layer reaching up: the checker must name this file and line 4.
#include <QString>
#include "business_logic/business_state/high.h"
