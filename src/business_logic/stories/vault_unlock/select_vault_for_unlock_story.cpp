/*
 * Unlocks the vault the user picked and makes it the current one. The work runs as a story with
 * two branches: an organisation vault goes to the pro vault services with one filled request, a
 * personal one to PersoAuthenticationProcess. Both answer with a bool, and true alone leads to
 * setCurrentVault and then onUnlocked. The unlock-in-progress flag is raised inside the story body
 * and lowered once the story has been awaited.
 */
#include "business_logic/stories/vault_unlock/select_vault_for_unlock_story.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/pro_vault_services.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/security_features/screen_capture_stories.h"
#include "business_logic/stories/story_frame.h"
#include "business_logic/stories/vault_unlock/perso_authentication_process.h"

namespace vornalis {

QCoro::Task<void> storyOnSelectVaultForUnlock(VaultPublicDescription description, QString biometryCancelLabel,
                                              QString biometryPromptTitle, SelectVaultForUnlockCallbacks callbacks)
{
    // Copied out as a plain bool, so that the failure handler needs neither the description nor
    // the whole callback set.
    const bool isPro = description.isPro();
    auto story = runStory(
        QStringLiteral("storyOnSelectVaultForUnlock"),
        [description, biometryCancelLabel, biometryPromptTitle, callbacks](StoryRun&) -> QCoro::Task<void> {
            AppStateServices& app = appStateServices();
            co_await ScreenCaptureStories::maybeActivateScreenProtection();
            setUnlockInProgress(true);
            const std::int64_t index = description.index();
            if (description.isPro()) {
                ProVaultUnlockRequest request;
                request.vaultIndex = index;
                request.biometryPromptTitle = biometryPromptTitle;
                request.biometryCancelLabel = biometryCancelLabel;
                request.askMasterPassword = callbacks.askMasterPassword;
                request.askNewMasterPassword = callbacks.askNewMasterPassword;
                request.onPendingAuthorization = callbacks.onPendingAuthorization;
                request.onError = callbacks.onError;
                request.showErrorNotice = callbacks.showErrorNotice;
                request.askFormerMasterPassword = callbacks.askFormerMasterPassword;
                auto unlocking = proVaultServices().createOrUnlockProVault(std::move(request));
                if (co_await std::move(unlocking)) {
                    // Set before onUnlocked, which may rely on the vault being current. onUnlocked
                    // is called without a check, so it must hold a function; onUnlockFailure may
                    // be empty.
                    app.setCurrentVault(index, true);
                    callbacks.onUnlocked();
                }
            } else {
                // Lives in this coroutine's frame and so outlasts the awaited member coroutine,
                // which works on its fields.
                PersoAuthenticationProcess process(index, biometryPromptTitle, biometryCancelLabel,
                                                   callbacks.askMasterPassword);
                if (co_await process.tryAllAuthMethods()) {
                    app.setCurrentVault(index, false);
                    callbacks.onUnlocked();
                }
            }
        },
        [isPro, onUnlockFailure = callbacks.onUnlockFailure](std::exception_ptr failure) {
            // An organisation vault's process shows its own failures; a personal unlock that ends in
            // an error must not end in silence.
            if (!isPro && onUnlockFailure) {
                // The callback must accept a null pointer, since rethrowing a null exception_ptr
                // is undefined.
                onUnlockFailure(isA<VornalisException>(failure) ? failure : nullptr);
            }
        },
        backgroundStoryOptions());
    co_await std::move(story);
    // Lowered here and not at the end of the body, where an exception from either unlock would
    // skip it.
    setUnlockInProgress(false);
}

} // namespace vornalis
