#pragma once
// Per-vault facts that the vault screens show: whether biometric unlock is on for a vault, and
// which devices of the current personal vault use another master password.
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/cascade_value_notifier.h"

#include <QCoroTask>
#include <QMap>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>

namespace vornalis {

// Vault index -> biometric unlock is on; filled as the vaults are opened.
CascadeValueNotifier<QMap<std::int64_t, bool>>& biometryEnabledByVault();
// The entry of the current vault; false without current vault or entry.
CascadeValueNotifier<bool>& biometryEnabledForCurrentVaultState();
// Publishes a copy of the map with the vault's entry set.
void setBiometryEnabledForVault(std::int64_t index, bool enabled);
// Reads whether biometric unlock is set up for the vault (its settings flag), publishes it and
// answers it.
QCoro::Task<bool> isBiometryEnabledForVault(CurrentVault vault);

// Put the current vault's master password behind biometrics, or take it away, behind the loading
// overlay; the map above follows. A failure (no current vault included) is reported under
// "enableBiometryForVault" or "disableBiometryForVault" and given to `onError` (the exception when
// it belongs to the VornalisException family, a null pointer otherwise); the map is then unchanged.
QCoro::Task<void> enableBiometryForCurrentVault(std::function<void(std::exception_ptr)> onError,
                                                std::function<void()> onSuccess);
QCoro::Task<void> disableBiometryForCurrentVault(std::function<void(std::exception_ptr)> onError,
                                                 std::function<void()> onSuccess);

// An organisation vault always has a master password; a personal vault when it is open with one
// the user set (not the built-in one).
bool hasPassword(CurrentVault vault);

// The names of the devices of the current personal vault whose master password differs from this
// device's; empty without current vault, for an organisation vault, or while the vault is locked.
// Recomputed on every vault state change.
CascadeValueNotifier<QStringList>& devicesWithDifferentMasterPasswordState();

} // namespace vornalis
