#include "business_logic/stories/vault_setup/rename_vault.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/services/error_reporter.h"

namespace vornalis {

QCoro::Task<void> storyRenamePersoVault(QString newName, std::function<void()> onError,
                                       std::function<void()> onSuccess, std::function<void()> onNameTaken,
                                       std::int64_t vaultIndex)
{
    addLog(QStringLiteral("storyRenamePersoVault"));
    VaultListServices& list = vaultListServices();
    if (list.isVaultNameTaken(newName)) {
        onNameTaken();
        co_return;
    }
    AppStateServices& app = appStateServices();
    app.showLoader();
    app.syncLoaderStart();
    std::exception_ptr failure;
    try {
        QList<PersoVaultPublicDescription> renamed = list.rawVaultList().persoVaultList;
        for (PersoVaultPublicDescription& description : renamed) {
            if (description.index == vaultIndex) {
                description = description.withName(newName);
            }
        }
        list.setRawVaultList(list.rawVaultList().withPersoVaultList(renamed));
        co_await list.persistRawVaultList();
        list.recomputeState();
        onSuccess();
        app.hideLoader();
        app.syncLoaderSuccess();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        app.hideLoader();
        app.syncLoaderFailure();
        reportExceptionInBackground(failure, QStringLiteral("storyRenamePersoVault"));
        onError();
    }
}

} // namespace vornalis
