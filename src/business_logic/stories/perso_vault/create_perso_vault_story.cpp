#include "business_logic/stories/perso_vault/create_perso_vault_story.h"

#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/services/error_reporter.h"

namespace vornalis {

QCoro::Task<void> storyCreatePersoVault(QString name, CreatePersoVaultCallbacks callbacks)
{
    addLog(QStringLiteral("storyCreatePersoVault"));
    VaultListServices& list = vaultListServices();
    if (list.isVaultNameTaken(name)) {
        callbacks.onNameTaken(name);
        co_return;
    }
    AppStateServices& app = appStateServices();
    app.showLoader();
    std::exception_ptr failure;
    try {
        const std::int64_t index = co_await list.getNextVaultIndex();
        const PersoVaultPublicDescription description{index, name};
        auto vault = co_await PersoVaultOrchestrator::createViriginVault(description);
        co_await list.addPersoVault(vault);
        app.hideLoader();
        callbacks.onVaultCreated(name);
        app.setCurrentVault(index, false);
        callbacks.onSuccess();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        app.hideLoader();
        reportExceptionInBackground(failure, QStringLiteral("storyCreatePersoVault"));
        if (isA<VornalisException>(failure)) {
            callbacks.onVornalisError(failure);
        } else {
            callbacks.onOtherError();
        }
    }
}

} // namespace vornalis
