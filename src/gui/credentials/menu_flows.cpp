/*
 * Carries out the entries of the row menus for credentials and folders. startMenuFlow chooses a
 * coroutine from the entry and the row's kind; that coroutine prepares the texts, wraps questions,
 * folder choice and name entry in closures, and hands them with its toasts to a story. The story
 * makes the change and calls the closures when it needs an answer. Un-sharing, leaving and
 * renaming ask first and start their story after a yes or a new name. The flows share no state:
 * each holds the element by shared pointer, which keeps it alive while dialogs are open.
 */
#include "gui/credentials/menu_flows.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "business_logic/stories/credentials/folder_stories.h"
#include "business_logic/stories/shared_vault/shared_folder_stories.h"
#include "business_to_ui_model/selected_credentials.h"
#include "gui/credentials/connector_account_screens.h"
#include "gui/credentials/folder_picker.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/credentials/secure_code_screens.h"
#include "gui/kit/notifications.h"
#include "gui/kit/saved_notice.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/dialogs.h"

namespace vornalis {

namespace {

using Texts = AppLocalizations;

// Follows the casing rules of the application's language, which QString::toUpper() ignores: in
// Turkish, for instance, "i" has a dotted capital.
QString upper(const QString& text) { return appLocale().toUpper(text); }

// Answers false when no vault is open, so the caller then gets the wording for a personal vault.
bool currentVaultIsPro()
{
    const auto vault = currentVault().value();
    return vault && vault->isPro;
}

// An unchecked cast: the element must really be a folder, or reading its fields is undefined
// behaviour. The flows that use it are started for folder and shared folder rows.
std::shared_ptr<const FolderForDisplay> asFolderForDisplay(const CredentialPtr& element)
{
    return std::static_pointer_cast<const FolderForDisplay>(element);
}

// Toasts of a failure: the failure's own sentence when it is one of ours, else "An error occured.".
std::function<void(std::exception_ptr)> userErrorToast(std::function<QString(const QString&)> compose)
{
    // Two steps: errorSentence turns the exception into a sentence, then compose places it in the
    // final text. Sharing a folder passes a compose that returns the sentence unchanged;
    // un-sharing wraps it in a longer message.
    return [compose](std::exception_ptr error) { VornalisNotifications::error(compose(errorSentence(error))); };
}

// A refused change's toast: a write this device refused says why (the disk is full, the folder
// cannot be written to or is no longer where it was opened), anything else shows `text`.
StoryCallback failureToast(QString text)
{
    return [text] { showSaveRefused(text); };
}
// A saved change's toast: `text`, with why the change is not synchronised when the server refused it.
OnSaved savedToast(QString text)
{
    return [text](const SaveOutcome& outcome) { showSaved(text, outcome); };
}
// For news that is not an error, such as a missing right to write; unlike failureToast it does not
// look into why a write was refused.
StoryCallback infoToast(QString text)
{
    return [text] { VornalisNotifications::info(text); };
}

// The title is fixed to the one for forbidden deletions, so this suits the delete flows alone. The
// dialog's task is not awaited: the story goes on without waiting for the user to close it.
StoryCallback informationNotice(QString message)
{
    return [message] { showInformationDialog(message, l10n().deletion_forbidden()); };
}

// The strings are taken by value here and in the helpers below. The closures that call them are
// plain functions returning a task, so their captures are copied into the coroutine's frame and
// the closure itself need not outlive the question.
QCoro::Task<bool> confirmPlain(Question question, QString message)
{
    const Texts& texts = l10n();
    auto asking = showConfirmationDialog(question, texts.dialog_cancel(), message, texts.ok());
    co_return co_await std::move(asking);
}

QCoro::Task<bool> confirmDeletion(Question question, QString message, std::optional<QString> title)
{
    auto asking = showDeletionConfirmationDialog(question, message, title);
    co_return co_await std::move(asking);
}

// Gives back the whole folder, or nothing when none was picked; pickFolderId below does the same
// for stories that want just the id.
QCoro::Task<std::optional<FolderForDisplay>> pickFolder(QStringList disabledFolderIds, bool canPickSharedFolders)
{
    auto picking = showFolderPicker(disabledFolderIds, canPickSharedFolders);
    co_return co_await std::move(picking);
}

QCoro::Task<std::optional<QString>> askName(QString label, QString initialValue)
{
    auto asking = showTextEditionDialog(label, initialValue);
    co_return co_await std::move(asking);
}

// The folder, its parent and everything below it: where a folder cannot be moved to.
QStringList folderMoveExclusions(const FolderForDisplay& folder)
{
    // Moving a folder into itself or below itself would make a loop, and moving it to its parent
    // would change nothing. For a folder B inside A that contains C and D, the list is A, B, C, D.
    return QStringList{folder.parentID, folder.id} + folder.subFolderIds;
}

QCoro::Task<void> moveCredentialFlow(CredentialPtr element)
{
    const Texts& texts = l10n();
    const bool isCode = element->kind() == CredentialKind::secureCode;
    // A credential contains no folders, so the one place to rule out is the folder it is already
    // in.
    const QStringList disabled{element->parentID};
    FolderPicker picker = [disabled] { return pickFolder(disabled, true); };
    // The second and third arguments that follow the picker in this call are told apart by
    // position: no right to write comes first, then the failure, then the success. The first two
    // have the same type, so swapping them would still compile and show the wrong message.
    auto running = storyMoveCredential(element, picker, infoToast(texts.no_write_access()),
                                       failureToast(isCode ? texts.cannot_move_code() : texts.cannot_move_account()),
                                       savedToast(isCode ? texts.secure_code_moved() : texts.account_moved()));
    co_await std::move(running);
}

QCoro::Task<void> shareCredentialFlow(CredentialPtr element)
{
    const Texts& texts = l10n();
    const QString question = texts.share_credential_question();
    // Read once, before the story starts: the warning about outdated devices keeps the wording of
    // the vault the flow began in, even if the current vault changes meanwhile.
    const bool isPro = currentVaultIsPro();
    StoryConfirmation confirm = [question] { return confirmPlain(Question::shareCredential, question); };
    StoryConfirmation confirmDespiteOld = [isPro] { return confirmDespiteOutdatedDevices(isPro); };
    const QString label = texts.shared_credential_display_name();
    // The label comes from here and the initial text from the story, which calls this when it
    // needs the name.
    NamePrompt prompt = [label](QString initial) { return askName(label, initial); };
    auto running =
        storyShareCredential(element, confirm, confirmDespiteOld, prompt, failureToast(texts.cannot_share_credential()),
                             savedToast(texts.credential_shared()));
    co_await std::move(running);
}

QCoro::Task<void> deleteCredentialFlow(CredentialPtr element)
{
    const Texts& texts = l10n();
    const QString question = texts.delete_item_question();
    StoryConfirmation confirm = [question] {
        // Without a title the question stands alone in the dialog; the shared deletions below pass
        // both a title and a message.
        return confirmDeletion(Question::deleteCredential, question, std::nullopt);
    };
    // The first callback is for a deletion refused on account of a one-time code, which is
    // explained in a dialog rather than a toast; the failure toast is for a deletion that was
    // tried and did not go through.
    auto running =
        storyDeleteCredential(element, informationNotice(texts.totp_deletion_refused()), confirm,
                              failureToast(texts.cannot_delete_credential()), savedToast(texts.credential_deleted()));
    co_await std::move(running);
}

QCoro::Task<void> moveSharedCredentialFlow(CredentialPtr element)
{
    const Texts& texts = l10n();
    const bool isCode = element->kind() == CredentialKind::secureCode;
    // Keeps what follows the last slash, the form in which the picker is given its folder ids
    // here: "12/34" gives "34", and an id without a slash is kept whole.
    const QStringList disabled{element->parentID.section(QLatin1Char('/'), -1)};
    // Here the story says whether the vault is a pro one, whereas shareCredentialFlow has to look
    // it up itself.
    StoryOldDeviceWarning warning = [](bool isPro) { return confirmDespiteOutdatedDevices(isPro); };
    StoryFolderPicker picker = [disabled] { return pickFolderId(disabled, false); };
    // The success toast comes before the failure toast, the reverse of storyMoveCredential; keep
    // each story's own order when copying a call.
    auto running = storyMoveSharedCredential(
        element, warning, picker, savedToast(isCode ? texts.secure_code_moved() : texts.account_moved()),
        failureToast(isCode ? texts.cannot_move_code() : texts.cannot_move_account()));
    co_await std::move(running);
}

QCoro::Task<void> unshareFlow(CredentialPtr element)
{
    const Texts& texts = l10n();
    auto asking = showConfirmationDialog(Question::unshareCredential, texts.dialog_cancel(),
                                         texts.deleted_for_all_recipients(), texts.ok(), texts.unshare_question());
    // The story takes no confirmation closure, so this is the one question asked. Anything but a
    // yes ends the flow before something has changed.
    if (!co_await std::move(asking)) {
        co_return;
    }
    // Until the server takes the un-share, its recipients still reach the credential there.
    const QString unshared = texts.credential_unshared();
    const QString untilSynchronised = texts.unshare_access_until_synchronised();
    // Uses its own notice instead of savedToast, because a plain "saved" message would suggest
    // that the recipients have already lost access.
    OnSaved onSaved = [unshared, untilSynchronised](const SaveOutcome& outcome) {
        showSavedUntilSynchronised(unshared, untilSynchronised, outcome);
    };
    // Failures arrive by two routes: a callback without details, answered by a general text, and
    // one with the exception, whose sentence is built into the message.
    auto running = storyUnshareCredential(
        element, onSaved, failureToast(texts.an_error_occured()),
        userErrorToast([](const QString& message) { return l10n().cannot_unshare_credential(message); }));
    co_await std::move(running);
}

QCoro::Task<void> leaveCredentialFlow(CredentialPtr element)
{
    const Texts& texts = l10n();
    auto asking = showConfirmationDialog(Question::leaveSharedCredential, texts.dialog_cancel(),
                                         texts.leave_credential_question(), texts.ok());
    // Asked before the story, as with un-sharing: storyLeaveSharedCredential has no parameter for
    // a confirmation.
    if (!co_await std::move(asking)) {
        co_return;
    }
    auto running = storyLeaveSharedCredential(element, savedToast(texts.credential_left()),
                                              failureToast(texts.cannot_unsubscribe()));
    co_await std::move(running);
}

QCoro::Task<void> deleteSharedCredentialFlow(CredentialPtr element)
{
    const Texts& texts = l10n();
    const QString message = texts.deleted_for_all_recipients();
    const QString title = texts.delete_shared_credential_question();
    StoryConfirmation confirm = [message, title] {
        return confirmDeletion(Question::deleteSharedCredential, message, title);
    };
    // Takes both kinds of failure callback, as un-sharing does, plus the notice for a refused
    // deletion. The warning that recipients lose the credential too is the message, and the
    // question is the title.
    auto running = storyDeleteSharedCredential(
        element, informationNotice(texts.totp_deletion_refused()), confirm,
        savedToast(texts.shared_credential_deleted()), failureToast(texts.an_error_occured()),
        userErrorToast([](const QString& message) { return l10n().cannot_delete_shared_credential(message); }));
    co_await std::move(running);
}

QCoro::Task<void> renameFolderFlow(CredentialPtr element, bool sharedVault)
{
    const Texts& texts = l10n();
    const QString current = element->name;
    auto asking = showTextEditionDialog(texts.folder_name_label(), current);
    const std::optional<QString> name = co_await std::move(asking);
    // No name means that the dialog was dismissed. An unchanged name is dropped as well, which
    // spares a write and a "folder edited" toast for nothing.
    if (!name || *name == current) {
        co_return;
    }
    const StoryCallback onError = failureToast(texts.cannot_rename_folder());
    const OnSaved onSuccess = savedToast(texts.folder_edited());
    // The two stories take their callbacks in opposite orders: success first for a shared vault,
    // error first for an ordinary folder.
    if (sharedVault) {
        auto running = storyRenameSharedVault(element->id, *name, onSuccess, onError);
        co_await std::move(running);
    } else {
        auto running = storyRenameFolder(element->id, *name, onError, onSuccess);
        co_await std::move(running);
    }
}

QCoro::Task<void> moveFolderFlow(CredentialPtr element)
{
    const Texts& texts = l10n();
    const auto folder = asFolderForDisplay(element);
    const QStringList disabled = folderMoveExclusions(*folder);
    // The story decides whether shared folders may be chosen and passes that to the picker; the
    // excluded folders are fixed here, before it starts.
    SharedAwareFolderPicker picker = [disabled](bool canPickShared) { return pickFolder(disabled, canPickShared); };
    // The three callbacks after the picker have the same type, so the compiler cannot catch a
    // swap: no right to write, then leaving a shared vault, then the failure of the move itself.
    auto running = storyMoveFolder(*folder, picker, infoToast(texts.no_write_access()),
                                   infoToast(texts.cannot_move_out_of_shared_vault()),
                                   failureToast(texts.cannot_move_folder()), savedToast(texts.folder_moved()));
    co_await std::move(running);
}

QCoro::Task<void> shareFolderFlow(CredentialPtr element)
{
    const Texts& texts = l10n();
    const auto folder = asFolderForDisplay(element);
    const QString question = texts.share_folder_question(folder->name);
    StoryConfirmation confirm = [question] { return confirmPlain(Question::shareFolder, question); };
    const QString label = texts.shared_folder_display_name();
    NamePrompt prompt = [label](QString initial) { return askName(label, initial); };
    // The story works on the folder that the local shared pointer holds, which stays in this
    // coroutine's frame until the await below is over. The second error callback shows the
    // exception's sentence as it is, with nothing around it.
    auto running = storyShareFolder(*folder, confirm, prompt, failureToast(texts.an_error_occured()),
                                    userErrorToast([](const QString& message) { return message; }),
                                    savedToast(texts.folder_now_shareable()));
    co_await std::move(running);
}

QCoro::Task<void> deleteFolderFlow(CredentialPtr element)
{
    const Texts& texts = l10n();
    const QString message = texts.delete_folder_message();
    const QString title = texts.delete_folder_question();
    StoryConfirmation confirm = [message, title] { return confirmDeletion(Question::deleteFolder, message, title); };
    // A folder that may not be deleted because of a one-time code inside it is explained with a
    // text of its own, distinct from the one for a single credential.
    auto running = storyDeleteFolder(element->id, informationNotice(texts.totp_folder_deletion_refused()), confirm,
                                     failureToast(texts.cannot_delete_folder()), savedToast(texts.folder_deleted()));
    co_await std::move(running);
}

QCoro::Task<void> moveSharedFolderFlow(CredentialPtr element)
{
    const Texts& texts = l10n();
    // The exclusions need the folder's parent and subfolders, hence the cast; the story itself is
    // given just the id.
    const QStringList disabled = folderMoveExclusions(*asFolderForDisplay(element));
    StoryOldDeviceWarning warning = [](bool isPro) { return confirmDespiteOutdatedDevices(isPro); };
    StoryFolderPicker picker = [disabled] { return pickFolderId(disabled, false); };
    auto running = storyMoveSharedVault(element->id, warning, picker, savedToast(texts.folder_moved()),
                                        failureToast(texts.cannot_move_folder()));
    co_await std::move(running);
}

QCoro::Task<void> deleteSharedFolderFlow(CredentialPtr element)
{
    const Texts& texts = l10n();
    const QString message = texts.delete_shared_folder_message();
    const QString title = texts.delete_shared_folder_question();
    StoryConfirmation confirm = [message, title] {
        return confirmDeletion(Question::deleteSharedFolder, message, title);
    };
    // Success comes before failure here, unlike storyDeleteFolder, and a further callback receives
    // the exception so that its sentence can be shown.
    auto running = storyDeleteSharedFolder(
        element->id, informationNotice(texts.totp_folder_deletion_refused()), confirm,
        savedToast(texts.shared_folder_deleted()), failureToast(texts.an_error_occured()),
        userErrorToast([](const QString& message) { return l10n().cannot_delete_shared_folder(message); }));
    co_await std::move(running);
}

QCoro::Task<void> leaveSharedVaultFlow(CredentialPtr element)
{
    const Texts& texts = l10n();
    auto asking =
        showConfirmationDialog(Question::leaveSharedFolder, texts.dialog_cancel(), texts.leave_shared_vault_message(),
                               upper(texts.leave_label()), texts.leave_shared_vault_question());
    // Leaving is confirmed here because the story has no confirmation parameter; a refusal returns
    // without touching the shared vault.
    if (!co_await std::move(asking)) {
        co_return;
    }
    auto running = storyLeaveSharedVault(element->id, savedToast(texts.shared_vault_left()),
                                         failureToast(texts.cannot_leave_shared_vault()));
    co_await std::move(running);
}

} // namespace

// Callable from other files as well as from the sharing and moving flows here. The usual message
// is left empty and the explanation goes in the last argument, worded for a pro or a personal
// vault; the result is true when the user chooses to continue.
QCoro::Task<bool> confirmDespiteOutdatedDevices(bool isPro)
{
    const Texts& texts = l10n();
    auto asking = showConfirmationDialog(Question::continueDespiteOutdatedDevices, texts.dialog_cancel(), QString(),
                                         upper(texts.continue_anyway()), upper(texts.outdated_devices_title()),
                                         isPro ? texts.outdated_devices_pro() : texts.outdated_devices_perso());
    co_return co_await std::move(asking);
}

// An empty optional means that nothing was picked, which differs from an id that is an empty
// string; callers must test the optional itself.
QCoro::Task<std::optional<QString>> pickFolderId(QStringList disabledFolderIds, bool canPickSharedFolders)
{
    auto picking = showFolderPicker(disabledFolderIds, canPickSharedFolders);
    const std::optional<FolderForDisplay> folder = co_await std::move(picking);
    std::optional<QString> id;
    if (folder) {
        id = folder->id;
    }
    co_return id;
}

// The kinds accepted here are those that the edit entry of startMenuFlow can open. A new kind with
// an edition screen has to be added in both places, or its Edit entry would do nothing.
bool canOpenEditScreen(const CredentialElementState& element)
{
    // Every kind of credential has its edition screen; a folder is renamed instead.
    switch (element.kind()) {
    case CredentialKind::internetAccount:
    case CredentialKind::secureCode:
    case CredentialKind::connectorAccount:
        return true;
    default:
        return false;
    }
}

// Returns as soon as the chosen flow first waits. The tasks are dropped on purpose of not blocking
// the menu: a QCoro coroutine starts at once and runs on after its Task is gone, and its copy of
// the element outlives the row that was clicked.
void startMenuFlow(RowMenuKind kind, MenuEntry entry, CredentialPtr element)
{
    // Whether a credential is shared is told by the row's kind, not by the element's own kind,
    // which says what sort of credential it is.
    const bool sharedCredential = kind == RowMenuKind::sharedCredential;
    switch (entry) {
    case MenuEntry::edit:
        switch (element->kind()) {
        case CredentialKind::internetAccount:
            openInternetAccountEdition(element->id);
            break;
        case CredentialKind::secureCode:
            openSecureCodeEdition(element->id);
            break;
        case CredentialKind::connectorAccount:
            // The cast relies on the kind tested just above. This screen is given the record
            // itself, where the other two look theirs up by id.
            openConnectorAccountEdition(*std::static_pointer_cast<const ConnectorAccountState>(element));
            break;
        default:
            break;
        }
        break;
    case MenuEntry::move:
        if (kind == RowMenuKind::folder) {
            moveFolderFlow(element);
        } else if (kind == RowMenuKind::sharedFolder) {
            moveSharedFolderFlow(element);
        } else if (sharedCredential) {
            moveSharedCredentialFlow(element);
        } else {
            // The remaining case, a credential of the user's own: a new row kind would land here
            // unless it gets a branch above.
            moveCredentialFlow(element);
        }
        break;
    case MenuEntry::select:
        SelectedCredentials::select(element);
        break;
    case MenuEntry::unselect:
        SelectedCredentials::unselect(element);
        break;
    case MenuEntry::share:
        if (kind == RowMenuKind::folder) {
            shareFolderFlow(element);
        } else {
            // Rows other than ordinary folders are shared as credentials, so the menu must offer
            // this entry for shareable kinds alone.
            shareCredentialFlow(element);
        }
        break;
    case MenuEntry::unshare:
        unshareFlow(element);
        break;
    case MenuEntry::rename:
        // One flow serves both kinds of folder; the flag selects the story that renames a shared
        // vault.
        renameFolderFlow(element, kind == RowMenuKind::sharedFolder);
        break;
    case MenuEntry::deleteItem:
        if (kind == RowMenuKind::folder) {
            deleteFolderFlow(element);
        } else if (kind == RowMenuKind::sharedFolder) {
            deleteSharedFolderFlow(element);
        } else if (sharedCredential) {
            deleteSharedCredentialFlow(element);
        } else {
            // As with moving, the branches above must take out folders and shared items first,
            // since this flow treats the element as a credential of the user's own.
            deleteCredentialFlow(element);
        }
        break;
    case MenuEntry::leaveCredential:
        leaveCredentialFlow(element);
        break;
    case MenuEntry::leaveSharedVault:
        leaveSharedVaultFlow(element);
        break;
    }
}

} // namespace vornalis
