/*
 * Carries out the actions on a shared vault's folder, or on a credential shared on its own, and
 * answers two questions screens ask about such elements. A story fills a `FolderStory` with its
 * callbacks and, where the user must answer something first, a check; `runFolderStory` turns it
 * into the options of the common frame and runs it with an operation. Operations look up the
 * current vault when they run and then take the organisation or the personal path. What the user
 * chose in a check reaches the operation through a shared pointer, so the check has to finish
 * first.
 */
#include "business_logic/stories/shared_vault/shared_folder_stories.h"

#include "business_logic/business_state/app_state/device_state.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/business_state/shared_vault/pro_shared_vault_methods.h"
#include "business_logic/business_state/shared_vault/shared_vault_methods.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/story_frame.h"

#include <stdexcept>

namespace vornalis {

namespace {

// What a shared folder story hands the frame: it runs one operation, reports under its name
// (awaited), and sends failures of the application's family to `onUserError` when it is given.
struct FolderStory {
    // The stories fill the first four fields by position, as name, `onError`, `onSuccess`,
    // `onUserError`; changing their order here means changing those initialisers too.
    QString name;
    StoryCallback onError;
    OnSaved onSuccess;
    // May be left empty, as the rename, move and leave stories do; their failures then all go to
    // `onError`.
    StoryUserError onUserError;
    bool breadcrumb = true;
    // Set by the two creation stories only.
    bool successBeforeOverlay = false;
    // Left empty by stories that ask nothing beforehand. An answer of false ends the story without
    // running its operation.
    StoryCheck before;
};

// Translates a `FolderStory` into the frame's options and merges its two failure callbacks into
// one handler.
QCoro::Task<void> runFolderStory(FolderStory story, std::function<QCoro::Task<ChangeFate>()> operation)
{
    StoryFrameOptions options;
    options.breadcrumb = story.breadcrumb;
    options.report = StoryReport::awaited;
    options.failureMarksIdleIndicator = false;
    options.successBeforeOverlay = story.successBeforeOverlay;
    StoryCallback onError = story.onError;
    StoryUserError onUserError = story.onUserError;
    // At most one callback is called for a failure. With `onUserError` set, a `VornalisException`
    // goes there together with the exception, while a `std::logic_error` such as the one for a
    // missing vault goes to `onError` without details. The callbacks are captured by copy, so the
    // handler does not depend on `story` staying alive.
    StoryFailureHandler onFailure = [onError, onUserError](std::exception_ptr failure) {
        if (onUserError && isA<VornalisException>(failure)) {
            onUserError(failure);
        } else if (onError) {
            onError();
        }
    };
    auto running = runStoryOperation(story.name, std::move(operation), story.onSuccess, std::move(onFailure),
                                     std::move(options), story.before);
    co_await std::move(running);
}

// The current vault's orchestrator of its kind: exactly one of the two is set. Throws without a
// current vault or an orchestrator under its index.
struct CurrentOrchestrator {
    // Shared ownership keeps the orchestrator alive while an operation that holds this struct is
    // suspended.
    std::shared_ptr<PersoVaultOrchestrator> personal;
    std::shared_ptr<ProVaultOrchestrator> organisation;
};

// The current vault's orchestrator, or nothing (no current vault, none registered under its index).
std::optional<CurrentOrchestrator> findCurrentOrchestrator()
{
    const std::optional<CurrentVault> current = appStateServices().currentVault();
    if (!current) {
        return std::nullopt;
    }
    CurrentOrchestrator out;
    // Only the list matching the vault's kind is consulted, so the other pointer stays null. That
    // is what lets callers test `organisation` and otherwise use `personal` without a further
    // check.
    if (current->isPro) {
        out.organisation = vaultListServices().proVault(current->index);
    } else {
        out.personal = vaultListServices().personalVault(current->index);
    }
    if (!out.personal && !out.organisation) {
        return std::nullopt;
    }
    return out;
}

// The throwing variant, for operations: the exception becomes the story's failure. The two queries
// for screens use `findCurrentOrchestrator` instead and turn a missing vault into an ordinary
// answer.
CurrentOrchestrator currentOrchestrator()
{
    std::optional<CurrentOrchestrator> current = findCurrentOrchestrator();
    if (!current) {
        throw std::logic_error("No vault is current, or no orchestrator is registered for it");
    }
    return *current;
}

// Guards an action that exists for one kind only, so an organisation vault gives an exception and
// not a null pointer.
std::shared_ptr<PersoVaultOrchestrator> currentPersonalOnly()
{
    CurrentOrchestrator current = currentOrchestrator();
    if (!current.personal) {
        throw std::logic_error("This action is for personal vaults");
    }
    return current.personal;
}

// The counterpart for organisation vaults, used when creating a shared folder there.
std::shared_ptr<ProVaultOrchestrator> currentOrganisationOnly()
{
    CurrentOrchestrator current = currentOrchestrator();
    if (!current.organisation) {
        throw std::logic_error("This action is for organisation vaults");
    }
    return current.organisation;
}

// A folder has no counterpart among the shared credential kinds and gives nothing, which makes
// `storyUnshareCredential` report no change. A new `CredentialKind` needs its own case here and in
// `personalKind`, or it ends the same way.
std::optional<ProSharedVaultMethods::SharedCredentialKind> organisationKind(CredentialKind kind)
{
    switch (kind) {
    case CredentialKind::internetAccount:
        return ProSharedVaultMethods::SharedCredentialKind::internetAccount;
    case CredentialKind::secureCode:
        return ProSharedVaultMethods::SharedCredentialKind::secureCode;
    case CredentialKind::connectorAccount:
        return ProSharedVaultMethods::SharedCredentialKind::connectorAccount;
    case CredentialKind::folder:
        break;
    }
    return std::nullopt;
}

// The same mapping for personal vaults, whose methods use a separate enumeration.
std::optional<PersoSharedCredentialKind> personalKind(CredentialKind kind)
{
    switch (kind) {
    case CredentialKind::internetAccount:
        return PersoSharedCredentialKind::internetAccount;
    case CredentialKind::secureCode:
        return PersoSharedCredentialKind::secureCode;
    case CredentialKind::connectorAccount:
        return PersoSharedCredentialKind::connectorAccount;
    case CredentialKind::folder:
        break;
    }
    return std::nullopt;
}

// Whether any internet account of the current vault inside the shared vault holding `elementId`
// has a one-time-password descriptor.
bool sharedVaultHoldsTotp(const QString& elementId)
{
    const CurrentOrchestrator current = currentOrchestrator();
    QList<InternetAccountState> accounts;
    if (current.organisation) {
        if (const auto state = current.organisation->unlockedState()) {
            accounts = state->internetAccounts;
        }
    } else if (const auto state = current.personal->unlockedState()) {
        accounts = state->internetAccounts;
    }
    const QString sharedVault = ElementIDX::parentSharedVaultID(elementId);
    return std::any_of(accounts.cbegin(), accounts.cend(), [&sharedVault](const InternetAccountState& account) {
        // `isShared` is tested before the parent is extracted, so `parentSharedVaultID` is asked
        // only about accounts that are in some shared vault. The descriptor test comes first and
        // spares both for accounts without one.
        return account.totp.has_value() && ElementIDX::isShared(account.id)
            && ElementIDX::parentSharedVaultID(account.id) == sharedVault;
    });
}

// Leaving takes a different route for each kind: an organisation has a request of its own for it,
// while in a personal vault the user is removed like any other recipient, by their own index.
QCoro::Task<ChangeFate> leaveOperation(QString elementId)
{
    const CurrentOrchestrator current = currentOrchestrator();
    if (current.organisation) {
        auto leaving = ProSharedVaultMethods::leaveSharedVault(
            current.organisation, ProSharedVaultMethods::sharedVaultIdOfElement(elementId));
        co_return co_await madeOnServer(std::move(leaving));
    }
    // The index is read from the vault when the operation runs, so the caller needs to know only
    // the element.
    const std::optional<std::int64_t> me =
        SharedVaultMethods::sharedVaultMyRecipientIndex(*current.personal, elementId);
    auto leaving = SharedVaultMethods::removeRecipientFromSharedVault(current.personal, elementId, me);
    co_return co_await madeOnServer(std::move(leaving));
}

// Deletes the shared vault for everyone. The personal path is settled by the server call alone;
// the organisation path may also have to send what is left in the vault's queue.
QCoro::Task<ChangeFate> deleteOperation(QString elementId)
{
    const CurrentOrchestrator current = currentOrchestrator();
    if (current.organisation) {
        auto deleting = ProSharedVaultMethods::deleteSharedVault(
            current.organisation, ProSharedVaultMethods::sharedVaultIdOfElement(elementId));
        co_await std::move(deleting);
        // A share the vault has not taken yet left the original's removal in the vault's queue:
        // the credential is gone for good once that is sent too, and the outcome says whether it is.
        if (current.organisation->pendingEvents().isEmpty()) {
            co_return ChangeFate::sent();
        }
        co_return co_await current.organisation->synchroniseChanges(false);
    }
    auto deleting = SharedVaultMethods::deleteSharedVaultForAllRecipients(current.personal, elementId);
    co_return co_await madeOnServer(std::move(deleting));
}

// `picked` is read only here, after the check has stored the user's folder in it. Both parameters
// are taken by value, so the coroutine keeps them alive across its wait.
QCoro::Task<ChangeFate> moveOperation(QString elementId, std::shared_ptr<QString> picked)
{
    const CurrentOrchestrator current = currentOrchestrator();
    if (current.organisation) {
        co_return co_await current.organisation->moveSharedVaultIntoFolder(elementId, *picked);
    }
    co_return co_await current.personal->moveSharedVaultIntoFolder(elementId, *picked);
}

// Before the overlay of both moves: the old-device warning when some device is behind, then the
// folder picker.
std::function<QCoro::Task<bool>()> moveChecks(StoryOldDeviceWarning oldDeviceWarning, StoryFolderPicker pickFolder,
                                              std::shared_ptr<QString> picked)
{
    return [oldDeviceWarning, pickFolder, picked]() -> QCoro::Task<bool> {
        // Awaited before the current vault is read, so the kind given to the warning is that of
        // the vault current after the wait, not before it.
        const std::optional<bool> upToDate = co_await areAllDevicesUpToVersion();
        const std::optional<CurrentVault> current = appStateServices().currentVault();
        if (!current) {
            throw std::logic_error("No vault is current");
        }
        // The answer has three states: only a definite true skips the warning. Both false and an
        // unknown answer ask the user, and a refusal ends the story before the folder picker
        // opens.
        if (upToDate != true) {
            const bool confirmed = co_await oldDeviceWarning(current->isPro);
            if (!confirmed) {
                co_return false;
            }
        }
        // No folder chosen means the move is dropped; `picked` is written only once there is a
        // real answer.
        const std::optional<QString> folder = co_await pickFolder();
        if (!folder) {
            co_return false;
        }
        *picked = *folder;
        co_return true;
    };
}

std::function<QCoro::Task<bool>()> deleteChecks(std::function<bool()> holdsTotp, StoryCallback totpNotice,
                                                StoryConfirmation confirmDelete)
{
    // A one-time-password descriptor blocks the deletion outright: the notice is shown, the
    // confirmation is never asked and the story ends. `holdsTotp` is a function so that each story
    // decides when the answer is worked out.
    return [holdsTotp, totpNotice, confirmDelete]() -> QCoro::Task<bool> {
        if (holdsTotp()) {
            totpNotice();
            co_return false;
        }
        const bool confirmed = co_await confirmDelete();
        co_return confirmed;
    };
}

// A credential shared on its own is handled by the stories of its shared vault's folder, acting
// on the credential's identifier; they leave no breadcrumb for it.
FolderStory credentialFrame(FolderStory frame)
{
    frame.breadcrumb = false;
    return frame;
}

// Shared by the folder and credential moves, which differ only in their frame and in the
// identifier they pass.
QCoro::Task<void> runMoveStory(FolderStory frame, QString elementId, StoryOldDeviceWarning oldDeviceWarning,
                               StoryFolderPicker pickFolder)
{
    // The check and the operation are separate function objects that may be copied, so they share
    // the chosen folder through a pointer; a captured string would give each its own copy and the
    // choice would be lost.
    auto picked = std::make_shared<QString>();
    frame.before = moveChecks(oldDeviceWarning, pickFolder, picked);
    std::function<QCoro::Task<ChangeFate>()> operation = [elementId, picked]() {
        return moveOperation(elementId, picked);
    };
    auto running = runFolderStory(std::move(frame), std::move(operation));
    co_await std::move(running);
}

// Sets no check: nothing is asked here before the operation runs.
QCoro::Task<void> runLeaveStory(FolderStory frame, QString elementId)
{
    std::function<QCoro::Task<ChangeFate>()> operation = [elementId]() { return leaveOperation(elementId); };
    auto running = runFolderStory(std::move(frame), std::move(operation));
    co_await std::move(running);
}

// The folder and credential stories share this and differ in `holdsTotp`: the first searches the
// vault's accounts, the second already knows the answer.
QCoro::Task<void> runDeleteStory(FolderStory frame, QString elementId, std::function<bool()> holdsTotp,
                                 StoryCallback totpNotice, StoryConfirmation confirmDelete)
{
    frame.before = deleteChecks(holdsTotp, totpNotice, confirmDelete);
    std::function<QCoro::Task<ChangeFate>()> operation = [elementId]() { return deleteOperation(elementId); };
    auto running = runFolderStory(std::move(frame), std::move(operation));
    co_await std::move(running);
}

} // namespace

// An element that is not shared belongs to the user, so it answers true before any vault is looked
// up. For a shared element without a usable current vault the answer is false.
bool useAmIOwner(const QString& elementId)
{
    if (!ElementIDX::isShared(elementId)) {
        return true;
    }
    const std::optional<CurrentOrchestrator> current = findCurrentOrchestrator();
    if (!current) {
        return false;
    }
    return current->organisation ? current->organisation->amIOwner(elementId) : current->personal->amIOwner(elementId);
}

// Nothing means the count is unknown, which differs from a count of zero.
std::optional<int> useSharedVaultRecipientCount(const QString& elementId)
{
    const std::optional<CurrentOrchestrator> current = findCurrentOrchestrator();
    if (!current) {
        return std::nullopt;
    }
    const QString sharedVaultId = ElementIDX::parentSharedVaultID(elementId);
    if (current->organisation) {
        bool isNumber = false;
        // Organisation shared vaults are keyed by number, so the identifier has to parse: "42"
        // looks up key 42, while "abc" is not a number and gives nothing. Personal shared vaults
        // are looked up by the text as it stands.
        const std::int64_t id = sharedVaultId.toLongLong(&isNumber);
        if (!isNumber) {
            return std::nullopt; // not an element of an organisation shared vault
        }
        const QMap<std::int64_t, int> counts = current->organisation->recipientCounts().value();
        const auto found = counts.constFind(id);
        // A shared vault missing from the map gives nothing rather than 0.
        return found == counts.cend() ? std::nullopt : std::optional<int>(found.value());
    }
    const auto state = current->personal->unlockedState();
    // `record` points at a member list reached through `state`, so `state` has to stay in scope
    // until the size has been read. A vault that is not unlocked has no state and gives nothing.
    const SharedVaultDTO* record = state ? state->sharedVault(sharedVaultId) : nullptr;
    return record ? std::optional<int>(int(record->recipients.size())) : std::nullopt;
}

// The form is shown in the check, before the operation, and the pair it returns is handed over
// through `answer`.
QCoro::Task<void> storyCreatePersoSharedVaultFolder(
    std::function<QCoro::Task<std::optional<std::pair<QString, QString>>>(QString vaultName)> creationForm,
    OnSaved onSuccess, StoryCallback onError, StoryUserError onUserError)
{
    auto answer = std::make_shared<std::pair<QString, QString>>();
    FolderStory frame{QStringLiteral("storyCreatePersoSharedVaultFolder"), onError, onSuccess, onUserError};
    frame.successBeforeOverlay = true;
    frame.before = [creationForm, answer]() -> QCoro::Task<bool> {
        // Thrown before the form opens, so the user is not asked for details when there is no
        // vault to create the folder in.
        if (!appStateServices().currentVault()) {
            throw std::logic_error("No vault is current");
        }
        const QString vaultName = currentVaultNameState().value();
        auto asking = creationForm(vaultName);
        const std::optional<std::pair<QString, QString>> given = co_await std::move(asking);
        if (!given) {
            co_return false;
        }
        *answer = *given;
        co_return true;
    };
    std::function<QCoro::Task<ChangeFate>()> operation = [answer]() {
        // The vault is looked up now, after the form was answered. The two parts of the answer are
        // passed on in the order the form returned them.
        return SharedVaultMethods::createSharedVaultAndSynchronise(currentPersonalOnly(), answer->first,
                                                                   answer->second);
    };
    auto running = runFolderStory(std::move(frame), std::move(operation));
    co_await std::move(running);
}

// The name arrives ready from the caller, so there is no check to run. `currentOrganisationOnly`
// is called inside the operation, which makes a personal vault a failure of the story.
QCoro::Task<void> storyCreateProSharedVaultFolder(QString name, OnSaved onSuccess, StoryCallback onError,
                                                  StoryUserError onUserError)
{
    FolderStory frame{QStringLiteral("storyCreateProSharedVaultFolder"), onError, onSuccess, onUserError};
    frame.successBeforeOverlay = true;
    std::function<QCoro::Task<ChangeFate>()> operation = [name]() {
        return madeOnServer(ProSharedVaultMethods::createSharedFolder(currentOrganisationOnly(), name));
    };
    auto running = runFolderStory(std::move(frame), std::move(operation));
    co_await std::move(running);
}

QCoro::Task<void> storyRenameSharedVault(QString sharedFolderId, QString newName, OnSaved onSuccess,
                                         StoryCallback onError)
{
    FolderStory frame{QStringLiteral("storyRenameSharedVault"), onError, onSuccess};
    // This lambda is itself a coroutine and reads `sharedFolderId` and `newName` from its closure,
    // so the function object holding it must outlive the task it returns. `runFolderStory` is
    // given that object by move.
    std::function<QCoro::Task<ChangeFate>()> operation = [sharedFolderId, newName]() -> QCoro::Task<ChangeFate> {
        const CurrentOrchestrator current = currentOrchestrator();
        if (current.organisation) {
            co_return co_await current.organisation->editFolderName(sharedFolderId, newName);
        }
        co_return co_await current.personal->editFolderName(sharedFolderId, newName);
    };
    auto running = runFolderStory(std::move(frame), std::move(operation));
    co_await std::move(running);
}

// Not a coroutine: it builds the frame and returns the task of `runMoveStory`, whose by-value
// parameters keep copies of the arguments.
QCoro::Task<void> storyMoveSharedVault(QString sharedFolderId, StoryOldDeviceWarning oldDeviceWarning,
                                       StoryFolderPicker pickFolder, OnSaved onSuccess, StoryCallback onError)
{
    return runMoveStory({QStringLiteral("storyMoveSharedVault"), onError, onSuccess}, sharedFolderId, oldDeviceWarning,
                        pickFolder);
}

// `element` must point to a credential. Its identifier is copied out at once, and the later steps
// work on that copy.
QCoro::Task<void> storyMoveSharedCredential(SharedStoryElement element, StoryOldDeviceWarning oldDeviceWarning,
                                            StoryFolderPicker pickFolder, OnSaved onSuccess, StoryCallback onError)
{
    return runMoveStory(credentialFrame({QStringLiteral("storyMoveSharedCredential"), onError, onSuccess}), element->id,
                        oldDeviceWarning, pickFolder);
}

// No `onUserError` is given, so failures of the application's family also arrive at `onError`,
// without the exception.
QCoro::Task<void> storyLeaveSharedVault(QString sharedFolderId, OnSaved onSuccess, StoryCallback onError)
{
    return runLeaveStory({QStringLiteral("storyLeaveSharedVault"), onError, onSuccess}, sharedFolderId);
}

// Follows the same path as leaving a folder, with the credential's own identifier.
QCoro::Task<void> storyLeaveSharedCredential(SharedStoryElement element, OnSaved onSuccess, StoryCallback onError)
{
    return runLeaveStory(credentialFrame({QStringLiteral("storyLeaveSharedCredential"), onError, onSuccess}),
                         element->id);
}

QCoro::Task<void> storyDeleteSharedFolder(QString sharedFolderId, StoryCallback totpNotice,
                                          StoryConfirmation confirmDelete, OnSaved onSuccess, StoryCallback onError,
                                          StoryUserError onUserError)
{
    // The accounts are searched when the check runs, not when the story is created, so the answer
    // reflects the vault's state at that moment.
    return runDeleteStory(
        {QStringLiteral("storyDeleteSharedFolder"), onError, onSuccess, onUserError}, sharedFolderId,
        [sharedFolderId] { return sharedVaultHoldsTotp(sharedFolderId); }, totpNotice, confirmDelete);
}

QCoro::Task<void> storyDeleteSharedCredential(SharedStoryElement element, StoryCallback totpNotice,
                                              StoryConfirmation confirmDelete, OnSaved onSuccess, StoryCallback onError,
                                              StoryUserError onUserError)
{
    // The cast gives null for a credential that is not an internet account, which counts as having
    // no descriptor. The answer comes from the element handed in and is fixed before the story
    // starts, so no search of the vault is needed.
    const auto* account = dynamic_cast<const InternetAccountState*>(element.get());
    const bool hasTotp = account && account->totp.has_value();
    return runDeleteStory(
        credentialFrame({QStringLiteral("storyDeleteSharedCredential"), onError, onSuccess, onUserError}), element->id,
        [hasTotp] { return hasTotp; }, totpNotice, confirmDelete);
}

// Turns a shared credential back into an unshared one, through the method for the current vault's
// kind.
QCoro::Task<void> storyUnshareCredential(SharedStoryElement element, OnSaved onSuccess, StoryCallback onError,
                                         StoryUserError onUserError)
{
    FolderStory frame{QStringLiteral("storyUnshareCredential"), onError, onSuccess, onUserError};
    frame.breadcrumb = false;
    // These three values are all the operation needs, so it captures copies of them and does not
    // hold on to the element.
    const QString id = element->id;
    const QString parentID = element->parentID;
    const CredentialKind kind = element->kind();
    std::function<QCoro::Task<ChangeFate>()> operation = [id, parentID, kind]() -> QCoro::Task<ChangeFate> {
        const CurrentOrchestrator current = currentOrchestrator();
        if (current.organisation) {
            // Nested rather than joined to the outer condition: in an organisation vault an
            // unsupported kind has to fall through to `noChange`, because the personal branch
            // would use a null `personal`.
            if (const auto pro = organisationKind(kind)) {
                co_return co_await ProSharedVaultMethods::unshareSharedElement(current.organisation, *pro, id,
                                                                               parentID);
            }
        } else if (const auto perso = personalKind(kind)) {
            co_return co_await SharedVaultMethods::unshareSharedElement(current.personal, *perso, id, parentID);
        }
        // Reached for a folder, which has no shared credential kind: nothing is called and the
        // story ends without a change.
        co_return ChangeFate::noChange();
    };
    auto running = runFolderStory(std::move(frame), std::move(operation));
    co_await std::move(running);
}

} // namespace vornalis
