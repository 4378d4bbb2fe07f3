#include "business_logic/stories/pro_vault/pro_device_stories.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/stories/vault_removal/substory_revoke_and_delete_pro_vault.h"

#include <stdexcept>

namespace vornalis {

namespace {

std::shared_ptr<ProVaultOrchestrator> currentProVault()
{
    const std::optional<CurrentVault> current = appStateServices().currentVault();
    std::shared_ptr<ProVaultOrchestrator> vault = current && current->isPro ? vaultListServices().proVault(current->index)
                                                                             : nullptr;
    if (!vault) {
        throw std::logic_error("No organisation vault is open");
    }
    return vault;
}

} // namespace

QCoro::Task<void> storyRevokeProDevice(ProAuthorizedDevice device, RevokeProDeviceCallbacks callbacks)
{
    addLog(QStringLiteral("storyRevokeProDevice"));
    if (!(co_await callbacks.confirm())) {
        co_return;
    }
    AppStateServices& app = appStateServices();
    app.showLoader();
    std::exception_ptr failure;
    try {
        const std::shared_ptr<ProVaultOrchestrator> vault = currentProVault();
        co_await vault->revokeDeviceAuthenticated(device.deviceId);
        if (device.deviceId == vault->description().deviceId) {
            callbacks.onThisDeviceRevoked();
            co_await subStoryDeleteProVaultFromVaultListAndLocalData(vault->vaultIndex());
        } else {
            co_await app.fetchProDevices();
        }
        app.hideLoader();
        callbacks.onSuccess();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        app.hideLoader();
        reportExceptionInBackground(failure, QStringLiteral("storyRevokeProDevice"));
        callbacks.onError(device.deviceName);
    }
}

QCoro::Task<void> storyEditProDeviceName(ProAuthorizedDevice device, QString newName, std::function<void()> onError,
                                         std::function<void()> onSuccess)
{
    addLog(QStringLiteral("storyEditProDeviceName"));
    AppStateServices& app = appStateServices();
    app.showLoader();
    app.syncLoaderStart();
    std::exception_ptr failure;
    try {
        co_await currentProVault()->renameDevice(device.deviceId, newName);
        app.hideLoader();
        app.syncLoaderSuccess();
        co_await app.fetchProDevices();
        onSuccess();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        app.hideLoader();
        app.syncLoaderFailure();
        reportExceptionInBackground(failure, QStringLiteral("storyEditProDeviceName"));
        onError();
    }
}

} // namespace vornalis
