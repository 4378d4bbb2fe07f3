#pragma once
// What the rest of the window may open of devices: the devices tab of the vault screen, and pairing
// a new device with a personal vault, from the vault screen or from a pairing link (the start-up
// installs that). Other features and the start-up include this header only, never the files it
// names.
#include "gui/devices/device_pairing_screens.h"

class QWidget;

namespace vornalis {

// The devices of the open vault, the page of its tab: those that synchronise a personal vault, or
// those an organisation authorised.
QWidget* makeDevicesPage(QWidget* parent);

} // namespace vornalis
