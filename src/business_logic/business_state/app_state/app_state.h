#pragma once
// The app-wide state as the vault engines reach it (AppStateServices), over the process-wide
// values: the update counter, the current vault, the synchronisation indicator, the loading
// overlay and the device statuses. Start-up installs one; so do tests, through the same call.
#include "business_logic/business_state/neighbours/app_state_services.h"

#include <QString>

namespace vornalis {

class AppState : public AppStateServices {
public:
    void vaultStateDidUpdate() override;
    void resetFilter() override;
    void setSearch(const QString& text) override;

    void syncLoaderStart() override;
    void syncLoaderSuccess() override;
    void syncLoaderFailure() override;
    void syncFailedAfterLocalChange() override;

    void showLoader(std::optional<QString> message = std::nullopt) override;
    void hideLoader() override;

    std::optional<CurrentVault> currentVault() const override;
    void setCurrentVault(std::int64_t index, bool isPro) override;

    QCoro::Task<void> fetchPersoDeviceStatuses() override;

    // False until start-up has read it.
    bool isBiometryAvailable() const override;
    std::optional<bool> biometryStateOfVault(std::int64_t index) const override;
    void setBiometryStateOfVault(std::int64_t index, bool value) override;
    QCoro::Task<void> disableBiometryForCurrentVault(std::function<void(std::exception_ptr)> onError,
                                                     std::function<void()> onSuccess) override;

    bool proCacheMode() const override;
    void setProCacheMode(bool value) override;
    void setInitialProVaultIndex(std::int64_t index) override;
    QCoro::Task<void> fetchProDevices() override;
    void resetProDevices() override;
    bool isAppVisible() const override;

    // Read back by screens and tests.
    SyncState syncState() const;
    bool loaderShown() const;
};

// Installs a new AppState and the process's vault registry as the engines' app-state and
// vault-list services.
void installAppWideState();

// Puts every app-wide value back as a new run starts with it, and forgets every registered vault
// (tests run many starts in one process).
void resetAppStateForTests();

} // namespace vornalis
