/*
 * Creates an empty personal vault under a name not yet taken, adds it to the list and makes it the
 * current one. Failures are split between `onVornalisError` and `onOtherError`.
 */
#include "business_logic/stories/perso_vault/create_perso_vault_story.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/story_frame.h"

namespace vornalis {

QCoro::Task<void> storyCreatePersoVault(QString name, CreatePersoVaultCallbacks callbacks)
{
    auto story = runStory(
        QStringLiteral("storyCreatePersoVault"),
        [name, callbacks](StoryRun& run) -> QCoro::Task<void> {
            VaultListServices& list = vaultListServices();
            // Checked before an index is requested or anything is created, so a refused name
            // leaves no trace.
            if (list.isVaultNameTaken(name)) {
                callbacks.onNameTaken(name);
                co_return;
            }
            run.showOverlay();
            const std::int64_t index = co_await list.getNextVaultIndex();
            const PersoVaultPublicDescription description{index, name};
            auto vault = co_await PersoVaultOrchestrator::createViriginVault(description);
            co_await list.addPersoVault(vault);
            run.hideOverlay();
            // The two callbacks frame the switch: at `onVaultCreated` the vault is listed but not
            // yet made current, at `onSuccess` it is both.
            callbacks.onVaultCreated(name);
            appStateServices().setCurrentVault(index, false);
            callbacks.onSuccess();
        },
        userErrorSplit(callbacks.onOtherError, callbacks.onVornalisError), backgroundStoryOptions());
    co_await std::move(story);
}

} // namespace vornalis
