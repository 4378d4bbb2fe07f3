#include "business_logic/stories/master_password/master_password_stories.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/pro_vault_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <stdexcept>

namespace vornalis {

namespace {

// A master-password story that failed: the loader goes, the screen hears of the failure (the
// error itself only when it is one of ours) and the failure is reported.
void endMasterPasswordStoryInFailure(AppStateServices& app, const std::function<void(std::exception_ptr)>& onError,
                                     const std::exception_ptr& failure, const QString& story)
{
    app.hideLoader();
    onError(isA<VornalisException>(failure) ? failure : nullptr);
    reportExceptionInBackground(failure, story);
}

} // namespace

QCoro::Task<void> storyDefineMasterPassword(DefineMasterPasswordCallbacks callbacks)
{
    addLog(QStringLiteral("storyDefineMasterPassword"));
    AppStateServices& app = appStateServices();
    const std::optional<CurrentVault> current = app.currentVault();
    if (!current) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        auto asking = callbacks.askNewPassword(current->isPro);
        const std::optional<QString> newPassword = co_await std::move(asking);
        if (!newPassword) {
            co_return;
        }
        app.showLoader();
        if (current->isPro) {
            co_await proVaultServices().updateMasterPassword(current->index, *newPassword);
        } else {
            auto vault = requirePersonalVault(current->index);
            co_await vault->registerPassword(*newPassword);
        }
        app.hideLoader();
        callbacks.onSuccess();
        if (app.isBiometryAvailable() && app.biometryStateOfVault(current->index) != std::optional<bool>(true)) {
            callbacks.onProposeBiometry();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        endMasterPasswordStoryInFailure(app, callbacks.onError, failure, QStringLiteral("storyDefineMasterPassword"));
    }
}

QCoro::Task<void> storyRemoveMasterPassword(RemoveMasterPasswordCallbacks callbacks)
{
    addLog(QStringLiteral("storyRemoveMasterPassword"));
    AppStateServices& app = appStateServices();
    const std::optional<CurrentVault> current = app.currentVault();
    if (!current) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        app.showLoader();
        if (current->isPro) {
            throw std::logic_error("An organisation vault keeps its master password");
        }
        auto vault = requirePersonalVault(current->index);
        co_await vault->removePassword();
        app.hideLoader();
        callbacks.onSuccess();
        std::function<void(std::exception_ptr)> ignoreError = [](std::exception_ptr) {};
        std::function<void()> ignoreSuccess = [] {};
        co_await app.disableBiometryForCurrentVault(ignoreError, ignoreSuccess);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        endMasterPasswordStoryInFailure(app, callbacks.onError, failure, QStringLiteral("storyRemoveMasterPassword"));
    }
}

QCoro::Task<CheckPasswordResult> checkPassword(QString password)
{
    addLog(QStringLiteral("checkPassword"));
    const std::optional<CurrentVault> current = appStateServices().currentVault();
    if (!current) {
        throw std::logic_error("No current vault to check a password against");
    }
    const bool right = current->isPro ? proVaultServices().checkPassword(current->index, password)
                                      : requirePersonalVault(current->index)->checkPassword(password);
    // Built in a named value: returning a kind straight into the result variant miscompiles.
    CheckPasswordResult result = CheckPasswordFailed{};
    if (right) {
        result = CheckPasswordSuccess{};
    }
    co_return result;
}

QCoro::Task<bool> storyAuthenticateToUpdateMasterPassword(QString biometryPromptTitle, QString biometryCancelLabel,
                                                          ShowPasswordDialog showPasswordDialog)
{
    addLog(QStringLiteral("storyAuthenticateToUpdateMasterPassword"));
    AppStateServices& app = appStateServices();
    const std::optional<CurrentVault> current = app.currentVault();
    if (!current) {
        co_return false;
    }
    std::exception_ptr failure;
    bool authorised = false;
    try {
        app.showLoader();
        bool byBiometry = false;
        if (current->isPro) {
            byBiometry = co_await proVaultServices().checkAuthorizationWithBiometry(current->index, biometryPromptTitle,
                                                                                    biometryCancelLabel);
        } else {
            auto vault = requirePersonalVault(current->index);
            byBiometry = co_await vault->checkAuthorizationWithBiometry(biometryPromptTitle, biometryCancelLabel);
        }
        app.hideLoader();
        if (byBiometry) {
            authorised = true;
        } else {
            auto dialog = showPasswordDialog([](QString password) { return checkPassword(std::move(password)); });
            const std::optional<QString> accepted = co_await std::move(dialog);
            authorised = accepted.has_value();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        app.hideLoader();
        reportExceptionInBackground(failure, QStringLiteral("storyAuthenticateToUpdateMasterPassword"));
        co_return false;
    }
    co_return authorised;
}

} // namespace vornalis
