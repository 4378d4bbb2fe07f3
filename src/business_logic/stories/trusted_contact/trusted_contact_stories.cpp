/*
 * Runs the user's actions on trusted contacts: inviting, accepting, renaming and removing them,
 * and setting up or using them for backups. Most stories wrap one vault operation in a lambda and
 * pass it to a shared runner, which finds the current personal vault when the operation starts and
 * hands confirmation, callbacks and options to the story frame. An operation answers a ChangeFate;
 * other results, such as codes, reach the success callback through a shared pointer filled on the
 * way. Reading a pairing code, typed or from a link, uses runStory directly, as its failures need
 * different answers.
 */
#include "business_logic/stories/trusted_contact/trusted_contact_stories.h"

#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/trusted_contact/backup_methods.h"
#include "business_logic/business_state/trusted_contact/trusted_contact_methods.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/story_frame.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <QUrlQuery>

#include <stdexcept>

namespace vornalis {

// The definitions start empty. handleContactProtocolLink tests them when a link arrives, so they
// must be set before then.
std::function<QCoro::Task<std::optional<std::int64_t>>()> ContactProtocolCallbacks::requestChooseVaultToUnlock;
std::function<void(TrustedContactData)> ContactProtocolCallbacks::onSuccess;
std::function<void()> ContactProtocolCallbacks::onBadFormat;
std::function<void()> ContactProtocolCallbacks::onSelfInvitationError;
std::function<void()> ContactProtocolCallbacks::onInvitationRevokedError;
std::function<void()> ContactProtocolCallbacks::badCodeError;

namespace {

using VaultPtr = std::shared_ptr<PersoVaultOrchestrator>;

// Throws when no vault is current or the current one is an organisation's. The callers run it
// inside the story's operation, so that the failure goes through the frame and its handler.
VaultPtr currentPersonalVaultForContacts()
{
    const std::optional<CurrentVault> current = appStateServices().currentVault();
    if (!current || current->isPro) {
        throw std::logic_error("No personal vault is current");
    }
    return requirePersonalVault(current->index);
}

// One contact story: the frame around `operation` on the current personal vault, whose answer
// says what became of the change it made.
QCoro::Task<void> runContactStory(QString name, bool indicator, ContactConfirmation confirm, OnSaved onSuccess,
                                  ContactStoryCallback onError,
                                  std::function<QCoro::Task<ChangeFate>(VaultPtr)> operation)
{
    StoryFrameOptions options;
    options.report = StoryReport::awaited;
    options.failureMarksIdleIndicator = false;
    options.syncIndicator = indicator;
    // The failure itself is not passed on, since the callback takes no argument. An empty onError
    // is allowed here.
    StoryFailureHandler onFailure = [onError](std::exception_ptr) {
        if (onError) {
            onError();
        }
    };
    // The vault is looked up when the operation starts, not when the story is built, so a change
    // of vault in between is taken into account.
    std::function<QCoro::Task<ChangeFate>()> run = [operation]() {
        return operation(currentPersonalVaultForContacts());
    };
    // The frame takes `run` over together with the operation inside it. A lambda coroutine reads
    // its captures from the closure, not from its own frame, so the closure must outlive the
    // suspended task.
    auto story = runStoryOperation(std::move(name), std::move(run), std::move(onSuccess), std::move(onFailure),
                                   std::move(options), std::move(confirm));
    co_await std::move(story);
}

// One contact story whose operation needs only the contact's relationship.
QCoro::Task<void> runStoryOnContact(QString name, bool indicator, ContactConfirmation confirm,
                                    TrustedContactState contact, OnSaved onSuccess, ContactStoryCallback onError,
                                    std::function<QCoro::Task<ChangeFate>(VaultPtr, QString)> contactOperation)
{
    // Only the id is kept: the rest of the contact's state may be out of date by the time the
    // operation runs.
    const QString id = contact.id;
    // Binds the id, which turns an operation on vault and contact into the vault-only form that
    // runContactStory takes.
    std::function<QCoro::Task<ChangeFate>(VaultPtr)> operation = [id, contactOperation](VaultPtr vault) {
        return contactOperation(vault, id);
    };
    auto story = runContactStory(name, indicator, confirm, onSuccess, onError, operation);
    co_await std::move(story);
}

// A story whose operation answers a value for the success callback, and makes no change here.
template <class Value>
QCoro::Task<void> runContactStoryWithValue(QString name, bool indicator, ContactConfirmation confirm,
                                           std::function<void(Value)> onSuccess, ContactStoryCallback onError,
                                           std::function<QCoro::Task<Value>(VaultPtr)> operation)
{
    // Shared between the operation that fills it and the success callback that reads it. The
    // optional spares Value a default constructor.
    auto result = std::make_shared<std::optional<Value>>();
    std::function<QCoro::Task<ChangeFate>(VaultPtr)> keep = [operation,
                                                             result](VaultPtr vault) -> QCoro::Task<ChangeFate> {
        auto running = operation(vault);
        Value value = co_await std::move(running);
        // Stored before the fate is returned, because `done` dereferences the optional without a
        // test. If the operation throws, nothing is stored and `done` must not run.
        result->emplace(std::move(value));
        co_return ChangeFate::sent();
    };
    // The first star opens the shared pointer, the second the optional. OnSaved accepts this
    // callable without the save outcome, and also one that takes it, as in
    // storyInviteNewTrustedContact.
    OnSaved done = [onSuccess, result]() { onSuccess(**result); };
    auto story = runContactStory(name, indicator, confirm, done, onError, keep);
    co_await std::move(story);
}

// An invitation whose code goes to `code`; the frame hears what became of the contact.
QCoro::Task<ChangeFate> invitationInto(std::shared_ptr<PhysicalDataTransferDTO> code, VaultPtr vault, QString myName,
                                       QString contactName, bool isReinvitation)
{
    // The parameters are taken by value because the coroutine still needs them after its caller's
    // lambda has returned. The code is written only once the invitation has succeeded; a failure
    // leaves `code` as it was and goes to the frame.
    auto inviting = TrustedContactMethods::generateTrustedContactInvitation(vault, myName, contactName, isReinvitation);
    const TrustedContactMethods::Invitation invitation = co_await std::move(inviting);
    *code = invitation.code;
    co_return invitation.fate;
}

// Three groups of eight characters joined by hyphens. Only the shape is checked, not which
// characters are used: "abcdefgh-12345678-abcd" fails on its third group, which has four.
bool isWellFormedInvitationCode(const QString& code)
{
    // Empty parts are kept, so a doubled or trailing hyphen counts: "abcdefgh--12345678" has three
    // parts but fails on the empty one, and a trailing hyphen after three groups makes a fourth.
    const QStringList parts = code.split(QLatin1Char('-'));
    if (parts.size() != 3) {
        return false;
    }
    for (const QString& part : parts) {
        // Counts characters as the user sees them, so a letter followed by a combining accent is
        // one, although it takes two QChars. The finder starts at 0 and each successful call
        // passes one character; an empty part gives 0.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, part);
        int count = 0;
        while (graphemes.toNextBoundary() != -1) {
            ++count;
        }
        if (count != 8) {
            return false;
        }
    }
    return true;
}

// The two forgotten-password stories: nothing without a current vault; the error callback before
// the report, with the failure when it is of the application's family.
QCoro::Task<void> runForgottenPasswordStory(QString name, std::function<QCoro::Task<bool>()> before, OnSaved onSuccess,
                                            std::function<void(std::exception_ptr)> onError,
                                            std::function<QCoro::Task<ChangeFate>(VaultPtr)> operation)
{
    StoryFrameOptions options;
    options.report = StoryReport::awaited;
    // The handler comes first so that the user is answered before the report is made.
    options.reportAfterHandler = true;
    options.failureMarksIdleIndicator = false;
    StoryCheck checks = [before]() -> QCoro::Task<bool> {
        // Ends the story before any question is asked. Only the existence of a vault is tested
        // here; its kind is looked at when the operation runs.
        if (!appStateServices().currentVault()) {
            co_return false;
        }
        // Called without a test, so both callers must supply a question. Its false answer ends the
        // story just as a missing vault does.
        auto checking = before();
        co_return co_await std::move(checking);
    };
    std::function<QCoro::Task<ChangeFate>()> run = [operation]() {
        return operation(currentPersonalVaultForContacts());
    };
    // Failures outside the application's family are filtered out before onError, which may
    // therefore stay silent while the story still fails.
    auto story = runStoryOperation(std::move(name), std::move(run), std::move(onSuccess),
                                   familyFailuresOnly(std::move(onError)), std::move(options), std::move(checks));
    co_await std::move(story);
}

} // namespace

QCoro::Task<void> storyInviteNewTrustedContact(QString contactName, std::optional<QString> initialName, QString myName,
                                               std::function<void(PhysicalDataTransferDTO, SaveOutcome)> onSuccess,
                                               ContactStoryCallback onError)
{
    // Only the presence of an earlier name counts; its text is not used, and the invitation is
    // made out to contactName.
    const bool isReinvitation = initialName.has_value();
    auto code = std::make_shared<PhysicalDataTransferDTO>();
    std::function<QCoro::Task<ChangeFate>(VaultPtr)> operation = [myName, contactName, isReinvitation,
                                                                  code](VaultPtr vault) -> QCoro::Task<ChangeFate> {
        auto inviting = invitationInto(code, vault, myName, contactName, isReinvitation);
        const ChangeFate fate = co_await std::move(inviting);
        // Awaited before the fate is answered, so the device statuses are fetched by the time the
        // frame can call onSuccess. The reinvitation story below has no such step.
        co_await appStateServices().fetchPersoDeviceStatuses();
        co_return fate;
    };
    // Reads the code when the callback runs, after the operation has filled it; copying it here
    // would capture an empty one.
    OnSaved done = [onSuccess, code](const SaveOutcome& outcome) { onSuccess(*code, outcome); };
    // The empty braces are the confirmation: this story asks no question first.
    auto story = runContactStory(QStringLiteral("storyInviteNewTrustedContact"), true, {}, done, onError, operation);
    co_await std::move(story);
}

QCoro::Task<void> storyReinviteTrustedContact(TrustedContactState contact,
                                              std::function<void(PhysicalDataTransferDTO, QString)> onSuccess,
                                              ContactStoryCallback onError)
{
    const QString contactName = contact.name;
    // Filled when the operation starts, so the invitation and the success callback carry the same
    // name even if the vault is renamed meanwhile.
    auto vaultName = std::make_shared<QString>();
    auto code = std::make_shared<PhysicalDataTransferDTO>();
    // This lambda is not a coroutine: it returns the task of invitationInto, which holds its own
    // copies of the arguments.
    std::function<QCoro::Task<ChangeFate>(VaultPtr)> operation = [contactName, vaultName, code](VaultPtr vault) {
        *vaultName = currentVaultNameState().value();
        return invitationInto(code, vault, *vaultName, contactName, true);
    };
    OnSaved done = [onSuccess, vaultName, code]() { onSuccess(*code, *vaultName); };
    auto story = runContactStory(QStringLiteral("storyReinviteTrustedContact"), false, {}, done, onError, operation);
    co_await std::move(story);
}

QCoro::Task<void> storyRetrieveContactName(QString code, std::function<void(TrustedContactData)> onSuccess,
                                           ContactStoryCallback onSelfInvitation,
                                           ContactStoryCallback onInvitationRevoked, ContactStoryCallback onBadCode)
{
    StoryFrameOptions options;
    options.report = StoryReport::awaited;
    options.failureMarksIdleIndicator = false;
    // A code of this user's own or one that was revoked has its own answer; anything else is
    // reported and shown as a bad code.
    options.reportsFailure = [](const std::exception_ptr& failure) {
        return !isA<SelfInvitationException>(failure) && !isA<ContactInvitationRevokedException>(failure);
    };
    // Makes the same two distinctions as the report filter above, and the two must change
    // together, or a failure could be both answered specially and reported. The three callbacks
    // are called without a test, so the caller must set them all.
    StoryFailureHandler onFailure = [onSelfInvitation, onInvitationRevoked, onBadCode](std::exception_ptr failure) {
        if (isA<SelfInvitationException>(failure)) {
            onSelfInvitation();
        } else if (isA<ContactInvitationRevokedException>(failure)) {
            onInvitationRevoked();
        } else {
            onBadCode();
        }
    };
    auto story = runStory(
        QStringLiteral("storyRetrieveContactName"),
        [code, onSuccess](StoryRun& run) -> QCoro::Task<void> {
            // The overlay is shown only for the retrieval and is hidden before onSuccess, so that
            // whatever the callback opens is not covered by it.
            run.showOverlay();
            auto retrieving =
                TrustedContactMethods::retrieveContactDataFromPairingCode(currentPersonalVaultForContacts(), code);
            const TrustedContactData data = co_await std::move(retrieving);
            run.hideOverlay();
            onSuccess(data);
        },
        std::move(onFailure), std::move(options));
    co_await std::move(story);
}

QCoro::Task<void> storyChooseNewContactName(TrustedContactData data, QString name, OnSaved onSuccess,
                                            ContactStoryCallback onError)
{
    // Accepts the relationship under the name the user chose, which may differ from the one in
    // `data`. As with a new invitation, the device statuses are fetched before the fate is
    // answered.
    std::function<QCoro::Task<ChangeFate>(VaultPtr)> operation = [data,
                                                                  name](VaultPtr vault) -> QCoro::Task<ChangeFate> {
        auto accepting = TrustedContactMethods::acceptTrustedContactRelationship(vault, data, name);
        const ChangeFate fate = co_await std::move(accepting);
        co_await appStateServices().fetchPersoDeviceStatuses();
        co_return fate;
    };
    auto story = runContactStory(QStringLiteral("storyChooseNewContactName"), true, {}, onSuccess, onError, operation);
    co_await std::move(story);
}

QCoro::Task<void> storyEditTrustedContactName(TrustedContactState contact, QString newName, OnSaved onSuccess,
                                              ContactStoryCallback onError)
{
    const QString id = contact.id;
    // The new name is passed on unchecked, and no confirmation is asked.
    std::function<QCoro::Task<ChangeFate>(VaultPtr)> operation = [id, newName](VaultPtr vault) {
        return TrustedContactMethods::editTrustedContact(vault, id, newName);
    };
    auto story =
        runContactStory(QStringLiteral("storyEditTrustedContactName"), true, {}, onSuccess, onError, operation);
    co_await std::move(story);
}

QCoro::Task<void> storyDeleteTrustedContact(TrustedContactState contact, ContactConfirmation confirm, OnSaved onSuccess,
                                            ContactStoryCallback onError)
{
    // Returns the runner's task directly instead of being a coroutine. That works because the
    // runner takes its arguments by value, so nothing refers to this call's parameters once it has
    // returned.
    return runStoryOnContact(QStringLiteral("storyDeleteTrustedContact"), true, confirm, contact, onSuccess, onError,
                             TrustedContactMethods::revokeTrustedContact);
}

QCoro::Task<void> storyInitDataBackupWithContact(TrustedContactState contact, ContactConfirmation confirm,
                                                 OnSaved onSuccess, ContactStoryCallback onError)
{
    // The sync indicator is off for starting a data backup and on for cancelling one.
    return runStoryOnContact(QStringLiteral("storyInitDataBackupWithContact"), false, confirm, contact, onSuccess,
                             onError, DataBackupMethods::initDataBackupWithTrustedContact);
}

QCoro::Task<void> storyCancelDataBackupWithContact(TrustedContactState contact, ContactConfirmation confirm,
                                                   OnSaved onSuccess, ContactStoryCallback onError)
{
    // Differs from starting the backup only in the operation and the indicator. Cancelling takes
    // the contact's id alone, like revoking.
    return runStoryOnContact(QStringLiteral("storyCancelDataBackupWithContact"), true, confirm, contact, onSuccess,
                             onError, DataBackupMethods::cancelDataBackupWithTrustedContact);
}

QCoro::Task<void> storyGenerateContactDataBackupCode(TrustedContactState contact, ContactConfirmation confirm,
                                                     std::function<void(PhysicalDataTransferDTO)> onSuccess,
                                                     ContactStoryCallback onError)
{
    const QString id = contact.id;
    // The operation answers the code itself rather than a ChangeFate, hence the value runner,
    // which delivers it to onSuccess and counts the change as sent.
    std::function<QCoro::Task<PhysicalDataTransferDTO>(VaultPtr)> operation = [id](VaultPtr vault) {
        return DataBackupMethods::sendContactDataBackupToRestore(vault, id);
    };
    auto story = runContactStoryWithValue<PhysicalDataTransferDTO>(QStringLiteral("storyGenerateContactDataBackupCode"),
                                                                   false, confirm, onSuccess, onError, operation);
    co_await std::move(story);
}

QCoro::Task<void> storyInitMasterPasswordBackupWithContact(TrustedContactState contact, OnSaved onSuccess,
                                                           ContactStoryCallback onError)
{
    // No confirmation is asked here, whereas cancelling the same backup takes one.
    return runStoryOnContact(QStringLiteral("storyInitMasterPasswordBackupWithContact"), true, {}, contact, onSuccess,
                             onError, PasswordBackupMethods::initMasterPasswordBackupWithTrustedContact);
}

QCoro::Task<void> storyCancelMasterPasswordBackupWithContact(TrustedContactState contact, ContactConfirmation confirm,
                                                             OnSaved onSuccess, ContactStoryCallback onError)
{
    // storyDeactivatForgottenPasswordProcedure calls the same cancelling method, but with a
    // relationship id and through the other runner.
    return runStoryOnContact(QStringLiteral("storyCancelMasterPasswordBackupWithContact"), true, confirm, contact,
                             onSuccess, onError, PasswordBackupMethods::cancelMasterPasswordBackupWithTrustedContact);
}

QCoro::Task<void> storyGenerateContactMasterPasswordBackupCode(TrustedContactState contact, ContactConfirmation confirm,
                                                               ContactConfirmation acceptsKeyList,
                                                               std::function<void(PhysicalDataTransferDTO)> onSuccess,
                                                               ContactStoryCallback onError)
{
    const QString id = contact.id;
    // Carries the second answer from the questions to the operation. It starts false, so the key
    // list needs an explicit yes.
    auto sendAll = std::make_shared<bool>(false);
    ContactConfirmation questions = [confirm, acceptsKeyList, sendAll]() -> QCoro::Task<bool> {
        // Unlike the other stories with a confirmation, this one calls it directly, so neither
        // question may be empty.
        const bool confirmed = co_await confirm();
        if (!confirmed) {
            co_return false;
        }
        *sendAll = co_await acceptsKeyList();
        // The second answer does not stop the story. Yes then no sends the backup with sendAll
        // false; yes twice sends it with true; a first no sends nothing and skips the second
        // question.
        co_return true;
    };
    // The flag is read when the operation starts, so the questions must have been answered by
    // then. Capturing its value here would fix it at false.
    std::function<QCoro::Task<PhysicalDataTransferDTO>(VaultPtr)> operation = [id, sendAll](VaultPtr vault) {
        return PasswordBackupMethods::sendContactMasterPasswordBackup(vault, id, *sendAll);
    };
    auto story = runContactStoryWithValue<PhysicalDataTransferDTO>(
        QStringLiteral("storyGenerateContactMasterPasswordBackupCode"), false, questions, onSuccess, onError,
        operation);
    co_await std::move(story);
}

QCoro::Task<void>
storyActivatForgottenPasswordProcedure(std::function<QCoro::Task<std::optional<QString>>()> pickContact,
                                       OnSaved onSuccess, std::function<void(std::exception_ptr)> onError)
{
    // Holds the id of the contact picked during the checks until the operation needs it.
    auto picked = std::make_shared<QString>();
    std::function<QCoro::Task<bool>()> before = [pickContact, picked]() -> QCoro::Task<bool> {
        const std::optional<QString> id = co_await pickContact();
        // Leaving the picker without a contact is not a failure: the story ends without calling
        // onError.
        if (!id) {
            co_return false;
        }
        *picked = *id;
        co_return true;
    };
    // Reads the picked id only when it runs. The checks must come first, or an empty id would be
    // passed on.
    std::function<QCoro::Task<ChangeFate>(VaultPtr)> operation = [picked](VaultPtr vault) {
        return PasswordBackupMethods::initMasterPasswordBackupWithTrustedContact(vault, *picked);
    };
    auto story = runForgottenPasswordStory(QStringLiteral("storyActivatForgottenPasswordProcedure"), before, onSuccess,
                                           onError, operation);
    co_await std::move(story);
}

QCoro::Task<void> storyDeactivatForgottenPasswordProcedure(QString relationshipId, ContactConfirmation confirm,
                                                           OnSaved onSuccess,
                                                           std::function<void(std::exception_ptr)> onError)
{
    std::function<QCoro::Task<ChangeFate>(VaultPtr)> operation = [relationshipId](VaultPtr vault) {
        return PasswordBackupMethods::cancelMasterPasswordBackupWithTrustedContact(vault, relationshipId);
    };
    // The confirmation takes the place of the contact picker as the question asked before the
    // operation, since the relationship is already known.
    auto story = runForgottenPasswordStory(QStringLiteral("storyDeactivatForgottenPasswordProcedure"), confirm,
                                           onSuccess, onError, operation);
    co_await std::move(story);
}

QCoro::Task<void> handleContactProtocolLink(QUrl link)
{
    StoryFrameOptions options;
    options.report = StoryReport::awaited;
    options.failureMarksIdleIndicator = false;
    // A code of this user's own or one that was revoked has its own answer when the screen set one.
    options.reportsFailure = [](const std::exception_ptr& failure) {
        // A failure goes unreported only if its own callback is set. A revoked code without
        // onInvitationRevokedError is therefore reported and, in the handler below, falls through
        // to badCodeError.
        return !(isA<SelfInvitationException>(failure) && ContactProtocolCallbacks::onSelfInvitationError)
            && !(isA<ContactInvitationRevokedException>(failure) && ContactProtocolCallbacks::onInvitationRevokedError);
    };
    // Each callback is tested before its call, because the handler also runs when the story failed
    // precisely for want of callbacks. With none that fits, the failure is only reported.
    StoryFailureHandler onFailure = [](std::exception_ptr failure) {
        if (isA<SelfInvitationException>(failure) && ContactProtocolCallbacks::onSelfInvitationError) {
            ContactProtocolCallbacks::onSelfInvitationError();
        } else if (isA<ContactInvitationRevokedException>(failure)
                   && ContactProtocolCallbacks::onInvitationRevokedError) {
            ContactProtocolCallbacks::onInvitationRevokedError();
        } else if (ContactProtocolCallbacks::badCodeError) {
            ContactProtocolCallbacks::badCodeError();
        }
    };
    auto story = runStory(
        QStringLiteral("handleContactProtocolLink"),
        [link](StoryRun& run) -> QCoro::Task<void> {
            // A link without a "code" parameter gives an empty string, which has one part instead
            // of three and is answered as a bad format.
            const QString code = QUrlQuery(link).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
            // The shape is checked before the vault question, so the user is not asked to unlock a
            // vault for a link that cannot work.
            if (!isWellFormedInvitationCode(code)) {
                if (!ContactProtocolCallbacks::onBadFormat) {
                    throw std::logic_error("No contact-link callback is set");
                }
                ContactProtocolCallbacks::onBadFormat();
                co_return;
            }
            // All the callbacks the rest of the story may need are required up front, so a gap
            // shows before the user chooses a vault and not after.
            if (!ContactProtocolCallbacks::requestChooseVaultToUnlock || !ContactProtocolCallbacks::onSuccess
                || !ContactProtocolCallbacks::onSelfInvitationError
                || !ContactProtocolCallbacks::onInvitationRevokedError || !ContactProtocolCallbacks::badCodeError) {
                throw std::logic_error("No contact-link callback is set");
            }
            auto choosing = ContactProtocolCallbacks::requestChooseVaultToUnlock();
            const std::optional<std::int64_t> index = co_await std::move(choosing);
            // Leaving the vault question ends the story with no callback and no report.
            if (!index) {
                co_return;
            }
            // Shown only after the vault question, which needs the user's input, and hidden again
            // before the success callback.
            run.showOverlay();
            auto retrieving =
                TrustedContactMethods::retrieveContactDataFromPairingCode(requirePersonalVault(*index), code);
            const TrustedContactData data = co_await std::move(retrieving);
            run.hideOverlay();
            ContactProtocolCallbacks::onSuccess(data);
        },
        std::move(onFailure), std::move(options));
    co_await std::move(story);
}

} // namespace vornalis
