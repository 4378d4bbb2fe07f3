/*
 * Forwards what the vault engines ask of their app-state service to the free functions and
 * process-wide values that the rest of the program uses too, so that both see the same state.
 * AppState adds no field of its own: reads take the present value of a notifier and writes go
 * straight to it or to the function in charge of it. installAppWideState() puts the services in
 * place, and resetAppStateForTests() brings the values behind them back to their starting point.
 */
#include "business_logic/business_state/app_state/app_state.h"

#include "business_logic/business_state/app_state/app_visibility.h"
#include "business_logic/business_state/app_state/biometry_state.h"
#include "business_logic/business_state/app_state/connectivity.h"
#include "business_logic/business_state/app_state/device_state.h"
#include "business_logic/business_state/app_state/pro_vault_refresh.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/credential_views/search_state.h"
#include "business_logic/business_state/pro_vault/pro_vault_offline_cache.h"

namespace vornalis {

// The namespace must be written out wherever a member and a free function share a name: without it
// the name finds the member itself, which would then call itself without end.
void AppState::vaultStateDidUpdate() { vornalis::vaultStateDidUpdate(); }
void AppState::resetFilter() { vornalis::resetFilter(); }
void AppState::setSearch(const QString& text) { vornalis::setSearch(text); }

void AppState::syncLoaderStart() { vornalis::syncLoaderStart(); }
void AppState::syncLoaderSuccess() { vornalis::syncLoaderSuccess(); }
void AppState::syncLoaderFailure() { vornalis::syncLoaderFailure(); }
void AppState::syncFailedAfterLocalChange() { vornalis::syncFailedAfterLocalChange(); }

void AppState::showLoader(std::optional<QString> message) { vornalis::showLoader(std::move(message)); }
void AppState::hideLoader() { vornalis::hideLoader(); }

std::optional<CurrentVault> AppState::currentVault() const { return vornalis::currentVault().value(); }
void AppState::setCurrentVault(std::int64_t index, bool isPro) { vornalis::setCurrentVault(index, isPro); }

QCoro::Task<void> AppState::fetchPersoDeviceStatuses() { co_await vornalis::fetchPersoDeviceStatuses(); }

// The order matters: vornalis::isBiometryAvailable() throws until start-up has set the value, so
// the first test turns "not known yet" into false.
bool AppState::isBiometryAvailable() const { return isBiometryAvailabilityKnown() && vornalis::isBiometryAvailable(); }

// Three answers: nothing when the vault has no entry, else the true or false stored. With only
// vault 3 stored as false, 3 gives false and 4 gives nullopt.
std::optional<bool> AppState::biometryStateOfVault(std::int64_t index) const
{
    const auto& map = biometryEnabledByVault().value();
    const auto it = map.constFind(index);
    // The bool is wrapped explicitly because nullopt and a plain bool have no common type for the
    // conditional.
    return it == map.constEnd() ? std::nullopt : std::optional<bool>(*it);
}

void AppState::setBiometryStateOfVault(std::int64_t index, bool value) { setBiometryEnabledForVault(index, value); }

// Completes when the free function's task does; the two callbacks are handed on to it and are not
// called here.
QCoro::Task<void> AppState::disableBiometryForCurrentVault(std::function<void(std::exception_ptr)> onError,
                                                           std::function<void()> onSuccess)
{
    co_await vornalis::disableBiometryForCurrentVault(std::move(onError), std::move(onSuccess));
}

bool AppState::proCacheMode() const { return vornalis::proCacheMode().value(); }
void AppState::setProCacheMode(bool value) { vornalis::proCacheMode().setValue(value); }
void AppState::setInitialProVaultIndex(std::int64_t index) { vornalis::setInitialProVaultIndex(index); }
QCoro::Task<void> AppState::fetchProDevices() { co_await vornalis::fetchProDevices(); }
void AppState::resetProDevices() { vornalis::resetProDevices(); }
bool AppState::isAppVisible() const { return isAppVisibleNotifier().value(); }

SyncState AppState::syncState() const { return synchronizationState().value(); }
bool AppState::loaderShown() const { return loadingState().value().shown; }

void installAppWideState()
{
    installAppStateServices(std::make_shared<AppState>());
    installVaultListServices(sharedVaultListOrchestrator());
}

// A value added to the app-wide state needs its line here too, or what one test leaves in it
// reaches the next.
void resetAppStateForTests()
{
    vaultListOrchestrator().resetForTests();
    currentVault().setValue(std::nullopt);
    vaultStateUpdateCounter().setValue(0);
    initialProVaultIndexNotifier().setValue(std::nullopt);
    // Without this, the next start's initAppFlavor() or initBiometryAvailability() would throw, as
    // each accepts one call only.
    internal::resetOnceOnlyValuesForTests();
    // Clears the flag kept beside the indicator as well, which setting the notifier alone would
    // leave as it was.
    resetSyncIndicator();
    resetLoader();
    proCacheMode().setValue(false);
    vaultsWithChangesLostAtLock().setValue({});
    changesDroppedAtLock().setValue({});
    isAppVisibleNotifier().setValue(false);
    biometryEnabledByVault().setValue({});
    persoDeviceStatusesState().setValue({});
    resetProDevices();
    emergencyMessageBannerState().setValue(EmergencyMessageBannerState{});
    updateProgress().setValue(0.0);
    currentVaultSupportInfo().setValue(QString());
    // A handler left by one run would otherwise still be there in the next.
    VornalisConnectivity::onConnectivityRestored = nullptr;
    internal::resetProServerMovesForTests();
    ProVaultOfflineCache::resetForTests();
    searchState().setValue(QString());
    credentialFilterState().setValue(CredentialFilter::none());
    paymentSearchQueryState().setValue(QString());
}

} // namespace vornalis
