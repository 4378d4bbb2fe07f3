#pragma once
// What the rest of the window may open of devices: pairing a new device with a personal vault, from
// the vault screen or from a pairing link (the start-up installs that). Other features and the
// start-up include this header only, never the files it names.
#include "gui/devices/device_pairing_screens.h"
