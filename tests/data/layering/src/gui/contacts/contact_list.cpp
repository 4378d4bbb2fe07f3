#include "gui/payments/payments.h"
#include "../kit/button.h"
