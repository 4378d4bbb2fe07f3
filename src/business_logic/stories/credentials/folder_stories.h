#pragma once
// The use cases on folders of the open vault (create, rename, move, delete, share) and the two
// values the folder menus and the folder picker read. The stories run in the story frame
// (story_frame.h).
#include "business_logic/stories/credentials/credential_stories.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace vornalis {

// Answers the folder picked, or nothing; `canPickSharedFolder` tells the picker whether folders of
// shared vaults are allowed.
using SharedAwareFolderPicker = std::function<QCoro::Task<std::optional<FolderForDisplay>>(bool canPickSharedFolder)>;

// Each answers a saved change with its outcome (see credential_stories.h).
QCoro::Task<void> storyCreateFolder(QString name, QString parentID, StoryCallback onError, OnSaved onSuccess);
QCoro::Task<void> storyRenameFolder(QString folderId, QString name, StoryCallback onError, OnSaved onSuccess);
QCoro::Task<void> storyMoveFolder(FolderForDisplay folder, SharedAwareFolderPicker pickFolder,
                                  StoryCallback onNoWriteAccess, StoryCallback onMovedOutNotAllowed,
                                  StoryCallback onError, OnSaved onSuccess);
// A folder holding an account with a one-time-password key, at any depth, is not deleted here.
QCoro::Task<void> storyDeleteFolder(QString folderId, StoryCallback onTotpNotice, StoryConfirmation confirmDelete,
                                    StoryCallback onError, OnSaved onSuccess);
// Failures of the VornalisException family (a folder already holding a shared folder, an
// organisation vault offline) reach `onUserError`.
QCoro::Task<void> storyShareFolder(FolderForDisplay folder, StoryConfirmation confirmShare, NamePrompt askDisplayName,
                                   StoryCallback onError, std::function<void(std::exception_ptr)> onUserError,
                                   OnSaved onSuccess);

// False for a folder inside a shared vault or holding one at any depth.
bool useCanShareFolder(const FolderForDisplay& folder);
// The folders that the picker shows but refuses: the disabled ones, then (unless allowed) every
// folder inside a shared vault, then every shared folder the user does not own; each once, in
// that order.
QStringList useUnusableFoldersForPicker(bool canPickSharedFolders, const QStringList& disabledFolderIds);

} // namespace vornalis
