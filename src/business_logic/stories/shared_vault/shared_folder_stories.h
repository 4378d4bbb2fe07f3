#pragma once
// The vault screens' actions on shared folders (a shared vault shown as a folder) and shared
// credentials (a credential shared on its own), in personal and organisation vaults alike: create,
// rename, move, leave, delete, unshare. Each runs in the story frame (overlay, synchronisation
// indicator, report under its name) and never throws to its caller.
#include "business_logic/stories/story_frame.h"
#include "business_to_ui_model/credential_element_state.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vornalis {

using SharedStoryElement = std::shared_ptr<const CredentialElementState>;
using StoryCallback = std::function<void()>;
using StoryUserError = std::function<void(std::exception_ptr)>;
using StoryConfirmation = std::function<QCoro::Task<bool>()>;
using StoryFolderPicker = std::function<QCoro::Task<std::optional<QString>>()>;
using StoryOldDeviceWarning = std::function<QCoro::Task<bool>(bool isPro)>;

// True for an element outside shared vaults; else whether the user owns (personal) or manages
// (organisation) the shared vault holding it; false without a current vault or its orchestrator.
bool useAmIOwner(const QString& elementId);

// How many members the shared vault holding a shared element has (`elementId` contains "/"), as
// the access button of that element shows it: for an organisation vault, the published member
// count of that shared vault; for a personal vault, the recipients of its record in the unlocked
// state. Nothing while unknown, without a current vault, or while the personal vault is locked. Screens read it again
// when the organisation's `recipientCounts()` or the personal vault's state changes.
std::optional<int> useSharedVaultRecipientCount(const QString& elementId);

// The form gets the current vault's name and answers the shared vault's name and the name this
// user is shown under, or nothing.
QCoro::Task<void> storyCreatePersoSharedVaultFolder(
    std::function<QCoro::Task<std::optional<std::pair<QString, QString>>>(QString vaultName)> creationForm,
    OnSaved onSuccess, StoryCallback onError, StoryUserError onUserError);
QCoro::Task<void> storyCreateProSharedVaultFolder(QString name, OnSaved onSuccess, StoryCallback onError,
                                                  StoryUserError onUserError);
QCoro::Task<void> storyRenameSharedVault(QString sharedFolderId, QString newName, OnSaved onSuccess,
                                         StoryCallback onError);
QCoro::Task<void> storyMoveSharedVault(QString sharedFolderId, StoryOldDeviceWarning oldDeviceWarning,
                                       StoryFolderPicker pickFolder, OnSaved onSuccess, StoryCallback onError);
QCoro::Task<void> storyMoveSharedCredential(SharedStoryElement element, StoryOldDeviceWarning oldDeviceWarning,
                                            StoryFolderPicker pickFolder, OnSaved onSuccess, StoryCallback onError);
QCoro::Task<void> storyLeaveSharedVault(QString sharedFolderId, OnSaved onSuccess, StoryCallback onError);
QCoro::Task<void> storyLeaveSharedCredential(SharedStoryElement element, OnSaved onSuccess, StoryCallback onError);
QCoro::Task<void> storyDeleteSharedFolder(QString sharedFolderId, StoryCallback totpNotice,
                                          StoryConfirmation confirmDelete, OnSaved onSuccess, StoryCallback onError,
                                          StoryUserError onUserError);
QCoro::Task<void> storyDeleteSharedCredential(SharedStoryElement element, StoryCallback totpNotice,
                                              StoryConfirmation confirmDelete, OnSaved onSuccess, StoryCallback onError,
                                              StoryUserError onUserError);
QCoro::Task<void> storyUnshareCredential(SharedStoryElement element, OnSaved onSuccess, StoryCallback onError,
                                         StoryUserError onUserError);

} // namespace vornalis
