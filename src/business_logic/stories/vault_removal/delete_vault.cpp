#include "business_logic/stories/vault_removal/delete_vault.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/stories/vault_removal/substory_revoke_and_delete_perso_vault.h"
#include "business_logic/stories/vault_removal/substory_revoke_and_delete_pro_vault.h"

#include <stdexcept>

namespace vornalis {

namespace {

// Revokes this device and removes the organisation vault; when the server is gone or unreachable
// and the user agrees, removes it from this device only (the server may still list the device).
// Answers false when the user kept the vault.
QCoro::Task<bool> revokeAndDeleteProVault(std::int64_t index, bool selfRevocation,
                                          AsyncConfirmation confirmLocalOnlyDeletion)
{
    std::exception_ptr failure;
    try {
        co_await subStoryRevokeAndDeleteProVault(index, selfRevocation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return true;
    }
    if (!confirmLocalOnlyDeletion || !allowsLocalOnlyRemoval(failure)) {
        std::rethrow_exception(failure);
    }
    AppStateServices& app = appStateServices();
    app.hideLoader();
    if (!(co_await confirmLocalOnlyDeletion())) {
        co_return false;
    }
    app.showLoader();
    co_await subStoryDeleteProVaultFromVaultListAndLocalData(index);
    co_return true;
}

} // namespace

QCoro::Task<void> storyDeleteUnlockedVault(std::function<void()> onError, std::function<void()> onSuccess,
                                           AsyncConfirmation confirmDeletion,
                                           AsyncConfirmation confirmLocalOnlyDeletion)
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
        bool deleted = true;
        if (current->isPro) {
            deleted = co_await revokeAndDeleteProVault(current->index, false, confirmLocalOnlyDeletion);
        } else {
            co_await subStoryRevokeAndDeletePersoVault(current->index);
        }
        if (deleted) {
            onSuccess();
        }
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
                                         AsyncConfirmation confirmProDeletion, VaultPublicDescription description,
                                         AsyncConfirmation confirmLocalOnlyDeletion)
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
            co_await revokeAndDeleteProVault(description.index(), true, confirmLocalOnlyDeletion);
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
