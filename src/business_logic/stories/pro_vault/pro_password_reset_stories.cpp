#include "business_logic/stories/pro_vault/pro_password_reset_stories.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"

namespace vornalis {

namespace {

std::exception_ptr familyFailureOrNothing(const std::exception_ptr& failure)
{
    return isA<VornalisException>(failure) ? failure : nullptr;
}

} // namespace

QCoro::Task<void> storyRequestMasterPasswordReset(RequestProPasswordResetCallbacks callbacks, std::int64_t vaultIndex)
{
    const QString context = QStringLiteral("storyRequestMasterPasswordReset");
    addLog(context);
    AppStateServices& app = appStateServices();
    app.showLoader();
    std::exception_ptr failure;
    std::optional<PasswordResetRequestStatus> status;
    try {
        const std::shared_ptr<ProVaultOrchestrator> vault = requireProVault(vaultIndex);
        status = co_await vault->requestPasswordReset();
    } catch (...) {
        failure = std::current_exception();
    }
    app.hideLoader();
    if (failure) {
        callbacks.onError(familyFailureOrNothing(failure));
        reportExceptionInBackground(failure, context);
        co_return;
    }
    if (*status == PasswordResetRequestStatus::mailSent) {
        callbacks.onMailSent();
    } else {
        callbacks.onPendingAdminCheck();
    }
}

QCoro::Task<void> storyVerifyMasterPasswordResetCode(VerifyProPasswordResetCallbacks callbacks, QString resetCode,
                                                     std::int64_t vaultIndex)
{
    const QString context = QStringLiteral("storyVerifyMasterPasswordResetCode");
    addLog(context);
    AppStateServices& app = appStateServices();
    app.showLoader();
    std::exception_ptr failure;
    try {
        const std::shared_ptr<ProVaultOrchestrator> vault = requireProVault(vaultIndex);
        co_await vault->verifyResetToken(resetCode);
        app.hideLoader();
        auto asking = callbacks.askNewPassword();
        const std::optional<QString> newPassword = co_await std::move(asking);
        if (!newPassword) {
            // The recovered password is not kept for an unlock that does not follow.
            vault->clearMasterPassword();
            co_return;
        }
        app.showLoader();
        const NonFatalErrors failures = co_await vault->updateMasterPasswordFromLockedVault(*newPassword);
        std::vector<std::exception_ptr> notDone;
        for (const std::exception_ptr& nonFatal : failures) {
            reportExceptionInBackground(nonFatal, context);
            // The user is told which part waits, never a bare success.
            notDone.push_back(isA<VornalisException>(nonFatal) ? nonFatal : std::make_exception_ptr(UnknownError()));
        }
        app.hideLoader();
        callbacks.onSuccess(std::move(notDone));
        app.setCurrentVault(vaultIndex, true);
        callbacks.onDone();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        app.hideLoader();
        callbacks.onError(familyFailureOrNothing(failure));
        reportExceptionInBackground(failure, context);
    }
}

} // namespace vornalis
