#include "gui/payments/payments.h"
#include "gui/devices/devices.h"
#include "gui/settings/settings.h"
