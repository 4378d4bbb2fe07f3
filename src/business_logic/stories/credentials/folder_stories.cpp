/*
 * Runs the changes a user can make to a folder of the open vault, and answers two questions that
 * folder screens ask beforehand. Creating and renaming are a single vault call each. Moving,
 * deleting and sharing first pass through checks and prompts, and a refusal or a cancelled prompt
 * returns before `run.start()`. From there the order is fixed: start, the awaited vault operation,
 * `succeed`, then the success callback with the outcome. The two question functions run outside
 * any story, directly on the current state values.
 */
#include "business_logic/stories/credentials/folder_stories.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/stories/credentials/credential_kind_operations.h"
#include "business_logic/stories/story_frame.h"

#include <stdexcept>

namespace vornalis {

namespace {

// The subtree of a folder in a tree value; a folder the tree does not know fails the story.
const FolderTree& requireFolder(const FolderTree& tree, const QString& folderId)
{
    // The answer points into the tree, so the callers keep the tree pointer in a local while they
    // use it.
    const FolderTree* folder = tree.getFolder(folderId);
    if (!folder) {
        throw std::logic_error("No folder with this id in the tree");
    }
    return *folder;
}

} // namespace

QCoro::Task<void> storyCreateFolder(QString name, QString parentID, StoryCallback onError, OnSaved onSuccess)
{
    // The lambda copies the arguments because the operation may still be running after this
    // function has returned its task.
    return runOperationStory(
        QStringLiteral("storyCreateFolder"),
        [=](std::shared_ptr<VaultElementOperations> vault) { return vault->createFolder(name, parentID); }, onError,
        onSuccess);
}

QCoro::Task<void> storyRenameFolder(QString folderId, QString name, StoryCallback onError, OnSaved onSuccess)
{
    return runOperationStory(
        QStringLiteral("storyRenameFolder"),
        [=](std::shared_ptr<VaultElementOperations> vault) { return vault->editFolderName(folderId, name); }, onError,
        onSuccess);
}

QCoro::Task<void> storyMoveFolder(FolderForDisplay folder, SharedAwareFolderPicker pickFolder,
                                  StoryCallback onNoWriteAccess, StoryCallback onMovedOutNotAllowed,
                                  StoryCallback onError, OnSaved onSuccess)
{
    return runStory(
        QStringLiteral("storyMoveFolder"),
        [=](StoryRun& run) -> QCoro::Task<void> {
            const FolderTreePtr tree = filteredCredentials().value();
            // A folder that holds a shared element makes this true, and the picker is then called
            // with false: no shared folders.
            const bool holdsShared = requireFolder(*tree, folder.id).hasAtLeastOneSharedElement();
            const std::optional<FolderForDisplay> target = co_await pickFolder(!holdsShared);
            // No pick, the present parent and the folder itself all leave nothing to move, so the
            // story ends without a callback.
            if (!target || target->id == folder.parentID || target->id == folder.id) {
                co_return;
            }
            // Fetched after the picker has answered, so the checks and the move use the vault that
            // is open at that point.
            const auto vault = run.operations();
            if (isFolderOfAnotherOwner(*vault, *target)) {
                onNoWriteAccess();
                co_return;
            }
            // The check above was on the target, this one is on the folder being moved. It looks
            // at `isShared()` alone, so a folder with just `isSharedVault` set goes on to the
            // move.
            if (folder.isShared() && !vault->amIOwner(folder.id)) {
                onMovedOutNotAllowed();
                co_return;
            }
            run.start();
            co_await run.saving(vault->moveFolder(folder.id, target->id));
            run.succeed();
            onSuccess(run.outcome());
        },
        plainFailure(onError));
}

QCoro::Task<void> storyDeleteFolder(QString folderId, StoryCallback onTotpNotice, StoryConfirmation confirmDelete,
                                    StoryCallback onError, OnSaved onSuccess)
{
    return runStory(
        QStringLiteral("storyDeleteFolder"),
        [=](StoryRun& run) -> QCoro::Task<void> {
            const FolderTreePtr tree = rootFolderTreeState().value();
            // Comes before the confirmation, so that the user is not asked to confirm a deletion
            // that is then refused.
            if (requireFolder(*tree, folderId).hasAtLeastOneTotp()) {
                onTotpNotice();
                co_return;
            }
            if (!co_await confirmDelete()) {
                co_return;
            }
            run.start();
            co_await run.saving(run.operations()->deleteFolder(folderId));
            run.succeed();
            onSuccess(run.outcome());
        },
        plainFailure(onError));
}

QCoro::Task<void> storyShareFolder(FolderForDisplay folder, StoryConfirmation confirmShare, NamePrompt askDisplayName,
                                   StoryCallback onError, std::function<void(std::exception_ptr)> onUserError,
                                   OnSaved onSuccess)
{
    return runStory(
        QStringLiteral("storyShareFolder"),
        [=](StoryRun& run) -> QCoro::Task<void> {
            if (!co_await confirmShare()) {
                co_return;
            }
            const std::optional<CurrentVault> current = currentVault().value();
            std::optional<QString> displayName;
            // A pro vault is not asked for a name: `displayName` stays empty and is passed on that
            // way.
            if (current && !current->isPro) {
                displayName = co_await askDisplayName(currentVaultNameState().value());
                // Only a missing answer cancels the story; an empty string still counts as an
                // answer.
                if (!displayName) {
                    co_return;
                }
            }
            run.start();
            co_await run.saving(
                run.operations()->makeFolderShared(folder.id, folder.name, displayName, folder.parentID));
            run.succeed();
            onSuccess(run.outcome());
        },
        userErrorSplit(onError, onUserError));
}

bool useCanShareFolder(const FolderForDisplay& folder)
{
    if (folder.isShared()) {
        return false;
    }
    const FolderTreePtr tree = filteredCredentials().value();
    const FolderTree* subtree = tree->getFolder(folder.id);
    // A folder unknown to the tree counts as shareable here, whereas `requireFolder` throws for
    // it.
    return !subtree || !subtree->hasAtLeastOneSharedElement();
}

// Example: A is disabled, B is inside a shared vault the user owns, C is a shared vault of someone
// else. With `canPickSharedFolders` false the result is A, B, C; with true it is A, C, because B
// passes the ownership test.
QStringList useUnusableFoldersForPicker(bool canPickSharedFolders, const QStringList& disabledFolderIds)
{
    QStringList unusable;
    const auto add = [&unusable](const QString& id) {
        if (!unusable.contains(id)) {
            unusable.append(id);
        }
    };
    for (const QString& id : disabledFolderIds) {
        add(id);
    }
    const DisplayRows rows = flatFolderListState().value();
    if (!canPickSharedFolders) {
        for (const auto& row : rows) {
            if (row.element->isShared()) {
                add(row.element->id);
            }
        }
    }
    // Looked up at the first shared row and kept for the others, so a list without shared rows
    // needs no vault operations.
    std::shared_ptr<VaultElementOperations> vault;
    for (const auto& row : rows) {
        // The cast relies on the flat folder list holding nothing but folders.
        const auto& folder = static_cast<const FolderState&>(*row.element);
        if (folder.isSharedVault || folder.isShared()) {
            if (!vault) {
                vault = requireCurrentVaultOperations();
            }
            if (!vault->amIOwner(folder.id)) {
                add(folder.id);
            }
        }
    }
    return unusable;
}

} // namespace vornalis
