#pragma once
// Deleting or moving every credential of the multiple selection at once. Each element is handled
// on its own: a refusal of one element (a VornalisException) is reported and collected, and the
// others go on; the vault is synchronised once at the end, and the selection mode ends on
// success. Folders in the selection are neither deleted nor moved.
#include "business_logic/stories/credentials/credential_stories.h"
#include "business_logic/stories/credentials/folder_stories.h"

#include <exception>
#include <utility>

namespace vornalis {

// The elements that failed, in selection order, each with its VornalisException.
using SelectionFailures = QList<std::pair<CredentialPtr, std::exception_ptr>>;
using SelectionFailuresCallback = std::function<void(SelectionFailures)>;

// A selection holding a credential shared on its own shows `onSharedNotice` only; one holding an
// account with a one-time-password key shows `onTotpNotice` only. When every element failed, the
// error callback; when some did, `onPartialFailure` with them (the rest is deleted and synchronised).
// `onSaved` (when given) ends the story with the outcome of the deletions made.
QCoro::Task<void> storyDeleteSelected(StoryCallback onError, SelectionFailuresCallback onPartialFailure,
                                      StoryConfirmation confirmDelete, StoryCallback onTotpNotice,
                                      StoryCallback onSharedNotice, OnSaved onSaved = {});
// Elements that failed are given to `onPartialFailure` before the success callback; when every
// element failed, the error callback instead.
QCoro::Task<void> storyMoveSelected(StoryCallback onError, SelectionFailuresCallback onPartialFailure,
                                    OnSaved onSuccess, SharedAwareFolderPicker pickFolder);

} // namespace vornalis
