#pragma once
// What each entry of a row menu does: one story of the open vault with the dialogs it asks for
// (confirmations, folder picker, names) and the toasts that tell its outcome. A flow never throws;
// dismissing any of its dialogs ends it with nothing changed and no toast.
#include "business_to_ui_model/view_model_lists.h"
#include "gui/credentials/credential_menus.h"

#include <QCoroTask>

namespace vornalis {

// Starts the flow of `entry` on the element of a row whose menu is of `kind`.
void startMenuFlow(RowMenuKind kind, MenuEntry entry, CredentialPtr element);

// Whether an edition screen can be opened for the element's kind.
bool canOpenEditScreen(const CredentialElementState& element);

// The confirmation shown instead of the plain one when some device of the vault runs an older
// version: the warning by vault kind, "CANCEL" and a red "CONTINUE ANYWAY".
QCoro::Task<bool> confirmDespiteOutdatedDevices(bool isPro);

// The folder picker answering only the folder's identifier.
QCoro::Task<std::optional<QString>> pickFolderId(QStringList disabledFolderIds, bool canPickSharedFolders);

} // namespace vornalis
