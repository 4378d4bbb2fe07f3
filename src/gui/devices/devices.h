#pragma once
// What the rest of the window may open of devices: pairing a new device with a personal vault. Other
// features include this header only, never the files it names.
#include "gui/devices/device_pairing_screens.h"
