#pragma once
// What the rest of the window may open of devices: the devices tab of the vault screen, the step of
// a vault's creation that pairs this device with a personal vault, and the pairing link's way to
// that step (the start-up installs it). Other features and the start-up include this header only;
// the rest of devices/ is its own.
#include <memory>

class QWidget;

namespace vornalis {

class Screen;

// The devices of the open vault, the page of its tab: those that synchronise a personal vault, or
// those an organisation authorised.
QWidget* makeDevicesPage(QWidget* parent);

// The step of a vault's creation that pairs this device with a personal vault of another one.
std::unique_ptr<Screen> makeVaultPairingScreen();

// Lets a pairing link open the pairing step with its code; called once at start-up.
void useDevicePairingScreen();

} // namespace vornalis
