/*
 * Sets, removes and checks the current vault's master password, and asks the user to prove
 * ownership before such a change. The three stories run inside the story frame, which receives
 * their failure handlers; the password check runs outside it and throws straight to its caller.
 * Each operation reads the current vault once, then branches between the organisation services,
 * addressed by index, and the personal vault's own object. The authorisation story hands the
 * password check to the dialog, so both kinds of vault share one dialog.
 */
#include "business_logic/stories/master_password/master_password_stories.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/pro_vault_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/story_frame.h"

#include <stdexcept>

namespace vornalis {

namespace {

// A master-password story that failed: the loader goes, the screen hears of the failure (the
// error itself only when it is one of ours), then the failure is reported.
StoryFrameOptions masterPasswordStoryOptions()
{
    StoryFrameOptions options = backgroundStoryOptions();
    options.reportAfterHandler = true;
    return options;
}

} // namespace

QCoro::Task<void> storyDefineMasterPassword(DefineMasterPasswordCallbacks callbacks)
{
    auto story = runStory(
        QStringLiteral("storyDefineMasterPassword"),
        [callbacks](StoryRun& run) -> QCoro::Task<void> {
            AppStateServices& app = appStateServices();
            // This copy is taken before the dialog opens, so its index stays the target through
            // the later awaits, even if another vault becomes current meanwhile. With no current
            // vault the story ends without calling any callback.
            const std::optional<CurrentVault> current = app.currentVault();
            if (!current) {
                co_return;
            }
            auto asking = callbacks.askNewPassword(current->isPro);
            const std::optional<QString> newPassword = co_await std::move(asking);
            if (!newPassword) {
                co_return;
            }
            // Raised once the dialog has answered, so that it does not cover the dialog and a user
            // who leaves has nothing to wait for.
            run.showOverlay();
            if (current->isPro) {
                co_await proVaultServices().updateMasterPassword(current->index, *newPassword);
            } else {
                auto vault = requirePersonalVault(current->index);
                // The personal branch alone goes through run.saving; for an organisation vault,
                // onSuccess gets the outcome of a run that saved nothing through it.
                co_await run.saving(vault->registerPassword(*newPassword));
            }
            run.hideOverlay();
            callbacks.onSuccess(run.outcome());
            // The state has three values: an absent one and false both differ from true, so both
            // lead to the offer, and an explicit true alone prevents it.
            if (app.isBiometryAvailable() && app.biometryStateOfVault(current->index) != std::optional<bool>(true)) {
                callbacks.onProposeBiometry();
            }
        },
        familyFailuresOnly(callbacks.onError), masterPasswordStoryOptions());
    co_await std::move(story);
}

QCoro::Task<void> storyRemoveMasterPassword(RemoveMasterPasswordCallbacks callbacks)
{
    auto story = runStory(
        QStringLiteral("storyRemoveMasterPassword"),
        [callbacks](StoryRun& run) -> QCoro::Task<void> {
            AppStateServices& app = appStateServices();
            const std::optional<CurrentVault> current = app.currentVault();
            if (!current) {
                co_return;
            }
            run.showOverlay();
            if (current->isPro) {
                // Thrown before any change, with the overlay up. A std::logic_error is outside the
                // application's family, so the screen learns that the removal failed but is not
                // given the error itself.
                throw std::logic_error("An organisation vault keeps its master password");
            }
            auto vault = requirePersonalVault(current->index);
            co_await run.saving(vault->removePassword());
            run.hideOverlay();
            callbacks.onSuccess(run.outcome());
            std::function<void(std::exception_ptr)> ignoreError = [](std::exception_ptr) {};
            std::function<void()> ignoreSuccess = [] {};
            // Runs after the success is announced, with both callbacks empty: what it reports
            // through them is dropped, as the password is already removed.
            co_await app.disableBiometryForCurrentVault(ignoreError, ignoreSuccess);
        },
        familyFailuresOnly(callbacks.onError), masterPasswordStoryOptions());
    co_await std::move(story);
}

QCoro::Task<CheckPasswordResult> checkPassword(QString password)
{
    addLog(QStringLiteral("checkPassword"));
    const std::optional<CurrentVault> current = appStateServices().currentVault();
    if (!current) {
        // No story frame catches this: it reaches whoever awaits the check, which for the dialog
        // counts as an erroneous check and not as a wrong password.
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
    // Shared because the story body and its failure handler both write it and it is read after the
    // story has ended. Starting at false, it refuses when there is no current vault.
    auto authorised = std::make_shared<bool>(false);
    auto story = runStory(
        QStringLiteral("storyAuthenticateToUpdateMasterPassword"),
        [biometryPromptTitle, biometryCancelLabel, showPasswordDialog, authorised](StoryRun& run) -> QCoro::Task<void> {
            const std::optional<CurrentVault> current = appStateServices().currentVault();
            if (!current) {
                co_return;
            }
            run.showOverlay();
            bool byBiometry = false;
            if (current->isPro) {
                // An answer of false leads on to the password dialog; an exception does not, as it
                // skips the dialog and the failure handler refuses the update.
                byBiometry = co_await proVaultServices().checkAuthorizationWithBiometry(
                    current->index, biometryPromptTitle, biometryCancelLabel);
            } else {
                auto vault = requirePersonalVault(current->index);
                byBiometry = co_await vault->checkAuthorizationWithBiometry(biometryPromptTitle, biometryCancelLabel);
            }
            run.hideOverlay();
            if (byBiometry) {
                *authorised = true;
            } else {
                // The dialog answers a value after a check has passed, so having one is proof
                // enough and the password itself is not looked at again.
                auto dialog = showPasswordDialog([](QString password) { return checkPassword(std::move(password)); });
                const std::optional<QString> accepted = co_await std::move(dialog);
                *authorised = accepted.has_value();
            }
        },
        // A failure refuses the update.
        [authorised](std::exception_ptr) { *authorised = false; }, backgroundStoryOptions());
    co_await std::move(story);
    co_return *authorised;
}

} // namespace vornalis
