#include "business_logic/stories/vault_removal/delete_vault.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/stories/vault_removal/substory_revoke_and_delete_perso_vault.h"

#include <stdexcept>

namespace vornalis {

QCoro::Task<void> storyDeleteUnlockedVault(std::function<void()> onError, std::function<void()> onSuccess,
                                           AsyncConfirmation confirmDeletion)
{
    addLog(QStringLiteral("storyDeleteUnlockedVault"));
    if (!(co_await confirmDeletion())) {
        co_return;
    }
    AppStateServices& app = appStateServices();
    app.showLoader();
    std::exception_ptr failure;
    try {
        const auto current = app.currentVault();
        if (!current) {
            throw std::logic_error("No vault is open");
        }
        if (current->isPro) {
            co_await vaultListServices().revokeAndDeleteProVault(current->index, false);
        } else {
            co_await subStoryRevokeAndDeletePersoVault(current->index);
        }
        onSuccess();
        app.hideLoader();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        app.hideLoader();
        reportExceptionInBackground(failure, QStringLiteral("storyDeleteUnlockedVault"));
        onError();
    }
}

QCoro::Task<void> storyDeleteLockedVault(std::function<void()> onError, AsyncConfirmation confirmPersoDeletion,
                                         AsyncConfirmation confirmProDeletion, VaultPublicDescription description)
{
    addLog(QStringLiteral("storyDeleteLockedVault"));
    AppStateServices& app = appStateServices();
    std::exception_ptr failure;
    try {
        if (const auto* perso = description.perso()) {
            if (co_await confirmPersoDeletion()) {
                app.showLoader();
                co_await subStoryRevokeAndDeletePersoVault(perso->index);
                app.hideLoader();
            }
        } else if (co_await confirmProDeletion()) {
            app.showLoader();
            co_await vaultListServices().revokeAndDeleteProVault(description.index(), true);
            app.hideLoader();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        app.hideLoader();
        reportExceptionInBackground(failure, QStringLiteral("storyDeleteLockedVault"));
        onError();
    }
}

} // namespace vornalis
