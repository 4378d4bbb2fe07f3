#include "gui/devices/devices.h"
#include "gui/organisation/organisation.h"
