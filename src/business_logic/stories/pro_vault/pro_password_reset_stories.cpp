/*
 * Runs the two halves of a master-password reset on the orchestrator registered under a vault
 * index. The first asks for the reset and tells the screen which way the server answered. The
 * second checks the code, lifts the overlay to ask for a new password, then has the vault updated
 * and makes it the current one. A failure thrown in either reaches onError through
 * familyFailuresOnly.
 */
#include "business_logic/stories/pro_vault/pro_password_reset_stories.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/story_frame.h"

namespace vornalis {

QCoro::Task<void> storyRequestMasterPasswordReset(RequestProPasswordResetCallbacks callbacks, std::int64_t vaultIndex)
{
    StoryFrameOptions options = backgroundStoryOptions();
    options.reportAfterHandler = true;
    auto story = runStory(
        QStringLiteral("storyRequestMasterPasswordReset"),
        [vaultIndex, callbacks](StoryRun& run) -> QCoro::Task<void> {
            run.showOverlay();
            const std::shared_ptr<ProVaultOrchestrator> vault = requireProVault(vaultIndex);
            const PasswordResetRequestStatus status = co_await vault->requestPasswordReset();
            run.hideOverlay();
            if (status == PasswordResetRequestStatus::mailSent) {
                callbacks.onMailSent();
            } else {
                // Every status other than mailSent ends here, so a value added to the enum would
                // be shown as waiting for an administrator.
                callbacks.onPendingAdminCheck();
            }
        },
        familyFailuresOnly(callbacks.onError), std::move(options));
    co_await std::move(story);
}

QCoro::Task<void> storyVerifyMasterPasswordResetCode(VerifyProPasswordResetCallbacks callbacks, QString resetCode,
                                                     std::int64_t vaultIndex)
{
    const QString context = QStringLiteral("storyVerifyMasterPasswordResetCode");
    StoryFrameOptions options = backgroundStoryOptions();
    options.reportAfterHandler = true;
    auto story = runStory(
        context,
        [resetCode, vaultIndex, callbacks, context](StoryRun& run) -> QCoro::Task<void> {
            run.showOverlay();
            const std::shared_ptr<ProVaultOrchestrator> vault = requireProVault(vaultIndex);
            // A throw here leaves the story before the question, so a new password is asked for
            // only once the code went through.
            co_await vault->verifyResetToken(resetCode);
            run.hideOverlay();
            auto asking = callbacks.askNewPassword();
            const std::optional<QString> newPassword = co_await std::move(asking);
            if (!newPassword) {
                // The recovered password is not kept for an unlock that does not follow.
                vault->clearMasterPassword();
                co_return;
            }
            run.showOverlay();
            // Partial failures come back as a list once the password is saved; a thrown one goes
            // to onError and skips everything below.
            const NonFatalErrors failures = co_await vault->updateMasterPasswordFromLockedVault(*newPassword);
            std::vector<std::exception_ptr> notDone;
            for (const std::exception_ptr& nonFatal : failures) {
                reportExceptionInBackground(nonFatal, context);
                // The user is told which part waits, never a bare success.
                notDone.push_back(isA<VornalisException>(nonFatal) ? nonFatal
                                                                   : std::make_exception_ptr(UnknownError()));
            }
            run.hideOverlay();
            callbacks.onSuccess(std::move(notDone));
            appStateServices().setCurrentVault(vaultIndex, true);
            callbacks.onDone();
        },
        familyFailuresOnly(callbacks.onError), std::move(options));
    co_await std::move(story);
}

} // namespace vornalis
