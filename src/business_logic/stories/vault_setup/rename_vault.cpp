/*
 * Renames a personal vault by replacing its description in the vault list, saving the list and
 * recomputing the state. A name already in use ends the story through onNameTaken before anything
 * changes.
 */
#include "business_logic/stories/vault_setup/rename_vault.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/stories/story_frame.h"

namespace vornalis {

QCoro::Task<void> storyRenamePersoVault(QString newName, std::function<void()> onError, std::function<void()> onSuccess,
                                        std::function<void()> onNameTaken, std::int64_t vaultIndex)
{
    auto story = runStory(
        QStringLiteral("storyRenamePersoVault"),
        [newName, onSuccess, onNameTaken, vaultIndex](StoryRun& run) -> QCoro::Task<void> {
            VaultListServices& list = vaultListServices();
            // Checked before run.start(), so a refused name never starts the run's progress and is
            // not treated as a failure.
            if (list.isVaultNameTaken(newName)) {
                onNameTaken();
                co_return;
            }
            run.start();
            // Edited as a copy; the shared list changes only when the whole copy is set below.
            QList<PersoVaultPublicDescription> renamed = list.rawVaultList().persoVaultList;
            for (PersoVaultPublicDescription& description : renamed) {
                if (description.index == vaultIndex) {
                    description = description.withName(newName);
                }
            }
            list.setRawVaultList(list.rawVaultList().withPersoVaultList(renamed));
            co_await list.persistRawVaultList();
            list.recomputeState();
            // Called only after the save, so a failed write never announces success.
            onSuccess();
            run.succeed();
        },
        plainFailure(onError), backgroundStoryOptions());
    co_await std::move(story);
}

} // namespace vornalis
