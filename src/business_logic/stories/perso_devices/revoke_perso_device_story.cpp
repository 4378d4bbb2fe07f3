#include "business_logic/stories/perso_devices/revoke_perso_device_story.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"

namespace vornalis {

QCoro::Task<void> storyRevokePersoDevice(PersoDeviceState device, std::function<void(const QString& deviceName)> onError,
                                         std::function<void()> onSuccess, std::function<QCoro::Task<bool>()> confirm)
{
    addLog(QStringLiteral("storyRevokePersoDevice"));
    AppStateServices& app = appStateServices();
    std::exception_ptr failure;
    try {
        auto asking = confirm();
        const bool confirmed = co_await std::move(asking);
        if (!confirmed) {
            co_return;
        }
        app.showLoader();
        const std::optional<CurrentVault> current = app.currentVault();
        std::shared_ptr<PersoVaultOrchestrator> vault;
        if (current && !current->isPro) {
            vault = vaultListServices().personalVault(current->index);
        }
        if (!vault) {
            throw UnknownError(QStringLiteral("The current vault is not a personal vault"));
        }
        co_await vault->revokeDevice(device.index);
        app.hideLoader();
        onSuccess();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        app.hideLoader();
        reportExceptionInBackground(failure, QStringLiteral("storyRevokePersoDevice"));
        onError(device.name);
    }
}

} // namespace vornalis
