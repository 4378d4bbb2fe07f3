#pragma once
// What the vault engines and their stories need from the app-wide state: the vault-state update
// counter, the search and filter, the synchronisation indicator, the loading overlay, the current
// vault, the device-status refresh and the biometric flags. AppState
// (business_state/app_state/app_state.h) implements it over the app-wide values; tests may install
// their own.
#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/current_vault.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vornalis {

class AppStateServices {
public:
    virtual ~AppStateServices() = default;

    // Advances the vault-state update counter (0 to 101, then back to 0).
    virtual void vaultStateDidUpdate() = 0;
    virtual void resetFilter() = 0;
    virtual void setSearch(const QString& text) = 0;

    virtual void syncLoaderStart() = 0;
    virtual void syncLoaderSuccess() = 0;
    virtual void syncLoaderFailure() = 0;
    // A synchronisation failed after a change was kept on this device: the change stands, the
    // indicator says the server does not have it yet.
    virtual void syncFailedAfterLocalChange() { syncLoaderFailure(); }

    virtual void showLoader(std::optional<QString> message = std::nullopt) = 0;
    virtual void hideLoader() = 0;

    virtual std::optional<CurrentVault> currentVault() const = 0;
    virtual void setCurrentVault(std::int64_t index, bool isPro) = 0;

    // Refreshes the device statuses shown for the current vault; reports and swallows its errors.
    virtual QCoro::Task<void> fetchPersoDeviceStatuses() = 0;

    // --- Biometry (unlock and master-password stories) ---
    // Whether this device offers biometrics (read once at start-up).
    virtual bool isBiometryAvailable() const = 0;
    // Whether biometric unlock is on for a vault, when known.
    virtual std::optional<bool> biometryStateOfVault(std::int64_t index) const = 0;
    virtual void setBiometryStateOfVault(std::int64_t index, bool value) = 0;
    // Turns biometric unlock off for the current vault, behind the loading overlay; the failure is
    // reported ("disableBiometryForVault") and given to `onError`.
    virtual QCoro::Task<void> disableBiometryForCurrentVault(std::function<void(std::exception_ptr)> onError,
                                                             std::function<void()> onSuccess) = 0;

    // --- Organisation vaults ---
    // Whether the open organisation vault comes from its offline copy.
    virtual bool proCacheMode() const = 0;
    virtual void setProCacheMode(bool value) = 0;
    // The organisation vault that the vault list opens next (set once a device is enrolled).
    virtual void setInitialProVaultIndex(std::int64_t index) = 0;
    // The current organisation vault's device list: refreshed (failures reported and swallowed) or
    // emptied.
    virtual QCoro::Task<void> fetchProDevices() = 0;
    virtual void resetProDevices() = 0;
    // Whether the application window is visible.
    virtual bool isAppVisible() const = 0;
};

// The process-wide instance, installed in the service locator (MissingServiceException until then).
AppStateServices& appStateServices();
void installAppStateServices(std::shared_ptr<AppStateServices> services);

} // namespace vornalis
