#pragma once
// What the rest of the window may open or use of the settings: the global and the vault settings
// screens, the vault's master password and biometric unlock, and the open vault's secure-clipboard
// preference that the start-up follows. Other features and the start-up include this header only;
// the rest of settings/ is its own.
#include <QCoroTask>

#include <functional>

class QObject;

namespace vornalis {

// The settings of the application, from the vault list.
void openSettings();

// The settings of the open vault, over the vault screen.
void openVaultSettings();

// Gives the current vault a master password chosen on the master password screen; `onDone` runs
// once it is saved.
QCoro::Task<void> onDefinePasswordPressed(std::function<void()> onDone);

// Offers, once, to unlock the current vault with biometrics: a sheet above the screens, shown only
// where the device has biometrics; nothing without a window.
void showBiometrySheet();

// Loads the current vault's secure-clipboard preference each time a vault becomes current, for as
// long as `owner` lives.
void useVaultClipboardPreference(QObject* owner);

} // namespace vornalis
