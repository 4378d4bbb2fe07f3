/*
 * Carries out what the user asks for on credentials and payment secrets, from adding and editing
 * to sharing, opening an account's address and restoring a password. A story hands runStory or
 * runOperationStory a closure with its steps. Such a closure first looks up the element and asks
 * its questions, so that a missing element or a refusal ends it before run.start(); it then awaits
 * the vault's operation, mostly through run.saving, and calls run.succeed() before it reports
 * success with the run's outcome. An exception leaves the closure for the failure handler built
 * from onError. The edit stories share editChangedFields, which compares the form with the stored
 * element and touches only what differs. The password history is a plain synchronous lookup
 * outside this frame.
 */
#include "business_logic/stories/credentials/credential_stories.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/device_state.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/credential_views/credential_lookups.h"
#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/external_models/model_errors.h"
#include "business_logic/platform_and_web_services/desktop/url_opening.h"
#include "business_logic/platform_and_web_services/http/proxied_request.h"
#include "business_logic/services/helpers/safe_uri.h"
#include "business_logic/stories/credentials/credential_kind_operations.h"
#include "business_logic/stories/story_frame.h"
#include "vornalis_core/platform_interface/platform_error.h"

#include <functional>
#include <vector>

namespace vornalis {

namespace {

// Only these are handed to the desktop, which would also run local files and other programs.
bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // The host is required as well, since a text can carry the http scheme and still name no
    // server. A mailto address fails on its scheme.
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// One field of an edit form: whether it differs from the stored element, and the operation that
// edits it (which only queues the change).
struct FieldEdit {
    bool changed = false;
    // Built for each field of the form but called only when `changed` is true, so it must hold its
    // own copies of the id and the new value.
    std::function<QCoro::Task<void>()> edit;
};

// Runs the edits of the fields that changed, in the form's order, writes them to the vault's files,
// then `afterEdits` (when given); synchronises (fully or not) when any edit ran, as the change of
// `run`. Notes in the run's outcome when nothing changed. A refused write fails the story before
// `afterEdits`: the form stays open.
QCoro::Task<void> editChangedFields(StoryRun& run, std::shared_ptr<VaultElementOperations> vault,
                                    std::vector<FieldEdit> fields, bool fullSynchronisation,
                                    std::function<void()> afterEdits = {})
{
    // Decides between saving with synchronisation and nothingChanged(). One changed field is
    // enough to set it, and it is never cleared.
    bool hasChange = false;
    for (FieldEdit& field : fields) {
        if (field.changed) {
            hasChange = true;
            // Each edit is awaited before the next one is called, which keeps the changes queued
            // in the form's order. One that throws ends the loop, and neither the save nor the
            // synchronisation below is reached.
            auto editing = field.edit();
            co_await std::move(editing);
        }
    }
    if (hasChange) {
        // One write covers all the queued edits. With a changed title and a changed cvv, for
        // instance, two edits run, then one save and one synchronisation.
        co_await vault->saveChanges();
    }
    // Called even when no field differed, so a form that waits for this callback also gets it
    // after an unchanged submission. It comes before the synchronisation, so the screen need not
    // wait for that.
    if (afterEdits) {
        afterEdits();
    }
    if (hasChange) {
        // The task is passed through the run so that its result ends up in run.outcome(), which
        // the edit stories hand to onSuccess.
        co_await run.saving(vault->synchroniseChanges(fullSynchronisation));
    } else {
        run.nothingChanged();
    }
}

} // namespace

QCoro::Task<void> storyAddCreditCard(CreditCardFields card, StoryCallback onError, OnSaved onSuccess)
{
    // The closure captures by copy because it may still be in use after this function has returned
    // its task; a reference to `card` would dangle.
    return runOperationStory(
        QStringLiteral("storyAddCreditCard"),
        [=](std::shared_ptr<VaultElementOperations> vault) { return vault->createCreditCard(card); }, onError,
        onSuccess);
}

QCoro::Task<void> storyAddInternetAccount(InternetAccountFields account, StoryCallback onError, OnSaved onSuccess)
{
    return runOperationStory(
        QStringLiteral("storyAddInternetAccount"),
        [=](std::shared_ptr<VaultElementOperations> vault) {
            // The captured account is const inside this closure, so the address list is replaced
            // in a copy. The other fields are stored as given.
            InternetAccountFields stored = account;
            stored.urls = validUrls(account.urls);
            return vault->createInternetAccount(stored);
        },
        onError, onSuccess);
}

QCoro::Task<void> storyAddIban(IbanFields iban, StoryCallback onError, OnSaved onSuccess)
{
    return runOperationStory(
        QStringLiteral("storyAddIban"),
        [=](std::shared_ptr<VaultElementOperations> vault) { return vault->createIban(iban); }, onError, onSuccess);
}

QCoro::Task<void> storyAddSecureCode(SecureCodeFields code, StoryCallback onError, OnSaved onSuccess)
{
    return runOperationStory(
        QStringLiteral("storyAddSecureCode"),
        [=](std::shared_ptr<VaultElementOperations> vault) { return vault->createSecureCode(code); }, onError,
        onSuccess);
}

QCoro::Task<void> storyEditCreditCard(QString id, CreditCardFields card, StoryCallback onError, OnSaved onSuccess)
{
    return runStory(
        QStringLiteral("storyEditCreditCard"),
        [=](StoryRun& run) -> QCoro::Task<void> {
            // The stored card is what the form is compared with. It is looked up before
            // run.start(), so an unknown id fails the story before any operation begins.
            const auto stored = useCreditCard(id);
            if (!stored) {
                throw ModelStateError(QStringLiteral("No single payment card with id ") + id);
            }
            run.start();
            const auto vault = run.operations();
            // The list's order is the order of the edits: title, number, name, expiry date, cvv,
            // postal code. The last argument asks for a synchronisation that is not full, as for
            // an IBAN; secure codes and internet accounts ask for a full one.
            auto editing =
                editChangedFields(run, vault,
                                  {
                                      {card.cardTitle != stored->cardTitle,
                                       [=] { return vault->editCreditCardTitle(id, card.cardTitle); }},
                                      {card.cardNumber != stored->cardNumber,
                                       [=] { return vault->editCreditCardNumber(id, card.cardNumber); }},
                                      {card.nameOnCard != stored->nameOnCard,
                                       [=] { return vault->editCreditCardNameOnCard(id, card.nameOnCard); }},
                                      {!(card.expiryDate == stored->expiryDate),
                                       [=] { return vault->editCreditCardExpiryDate(id, card.expiryDate); }},
                                      {card.cvv != stored->cvv, [=] { return vault->editCreditCardCVV(id, card.cvv); }},
                                      {card.postalCode != stored->postalCode,
                                       [=] { return vault->editCreditCardPostalCode(id, card.postalCode); }},
                                  },
                                  false);
            co_await std::move(editing);
            run.succeed();
            // The outcome is read only here, once editChangedFields has recorded either the
            // synchronisation or that nothing changed.
            onSuccess(run.outcome());
        },
        plainFailure(onError));
}

QCoro::Task<void> storyEditIban(QString id, IbanFields iban, StoryCallback onError, OnSaved onSuccess)
{
    return runStory(
        QStringLiteral("storyEditIban"),
        [=](StoryRun& run) -> QCoro::Task<void> {
            const auto stored = useIban(id);
            // As for a card, a missing IBAN is thrown, so onError is reached through the failure
            // handler and not called directly.
            if (!stored) {
                throw ModelStateError(QStringLiteral("No single IBAN with id ") + id);
            }
            run.start();
            const auto vault = run.operations();
            // Each comparison is paired with the edit of that same field. A field added to
            // IbanFields needs its own entry here, or a change to it would go unnoticed.
            auto editing = editChangedFields(
                run, vault,
                {
                    {iban.bic != stored->bic, [=] { return vault->editIbanBic(id, iban.bic); }},
                    {iban.holderName != stored->holderName,
                     [=] { return vault->editIbanHolderName(id, iban.holderName); }},
                    {iban.ibanNumber != stored->ibanNumber, [=] { return vault->editIbanNumber(id, iban.ibanNumber); }},
                    {iban.ibanTitle != stored->ibanTitle, [=] { return vault->editIbanTitle(id, iban.ibanTitle); }},
                },
                false);
            co_await std::move(editing);
            run.succeed();
            onSuccess(run.outcome());
        },
        plainFailure(onError));
}

QCoro::Task<void> storyEditSecureCode(QString id, SecureCodeFields code, StoryCallback onError, OnSaved onSuccess)
{
    return runStory(
        QStringLiteral("storyEditSecureCode"),
        [=](StoryRun& run) -> QCoro::Task<void> {
            const auto stored = findSecureCode(id);
            if (!stored) {
                // A missing secure code is reported directly and the story returns normally: no
                // exception is raised and run.start() has not been called.
                onError();
                co_return;
            }
            run.start();
            const auto vault = run.operations();
            // The three fields are compared one by one, so changing only the note leaves the name
            // and the code without an edit.
            auto editing = editChangedFields(
                run, vault,
                {
                    {code.name != stored->name, [=] { return vault->editSecureCodeName(id, code.name); }},
                    {code.code != stored->code, [=] { return vault->editSecureCodeCode(id, code.code); }},
                    {code.note != stored->note, [=] { return vault->editSecureCodeNote(id, code.note); }},
                },
                true);
            co_await std::move(editing);
            run.succeed();
            onSuccess(run.outcome());
        },
        plainFailure(onError));
}

QCoro::Task<void> storyEditInternetAccount(QString id, InternetAccountFields account, StoryCallback onError,
                                           StoryCallback onEdited, OnSaved onSuccess)
{
    return runStory(
        QStringLiteral("storyEditInternetAccount"),
        [=](StoryRun& run) -> QCoro::Task<void> {
            const auto stored = findInternetAccount(id);
            if (!stored) {
                onError();
                co_return;
            }
            run.start();
            const auto vault = run.operations();
            // Cleaned before the comparison, since the stored list is compared with what would be
            // written. If validUrls turns the typed list into exactly the stored one, the
            // addresses count as unchanged.
            const QStringList cleanUrls = validUrls(account.urls);
            // onEdited runs once the changes are written and before the synchronisation. A
            // synchronisation that throws therefore reaches onError after onEdited has already
            // been called, and callers must cope with both.
            auto editing = editChangedFields(
                run, vault,
                {
                    {account.name != stored->name, [=] { return vault->editInternetAccountName(id, account.name); }},
                    {account.login != stored->login,
                     [=] { return vault->editInternetAccountLogin(id, account.login); }},
                    {account.password != stored->password,
                     [=] { return vault->editInternetAccountPassword(id, account.password); }},
                    {cleanUrls != stored->urls, [=] { return vault->editInternetAccountUrls(id, cleanUrls); }},
                    {account.note != stored->note, [=] { return vault->editInternetAccountNote(id, account.note); }},
                    // Compared by value: the same key and parameters are no change.
                    {account.totp != stored->totp, [=] { return vault->editInternetAccountTotp(id, account.totp); }},
                },
                true, onEdited);
            co_await std::move(editing);
            run.succeed();
            onSuccess(run.outcome());
        },
        plainFailure(onError));
}

QCoro::Task<void> storyDeleteCredential(CredentialPtr element, StoryCallback onTotpNotice,
                                        StoryConfirmation confirmDelete, StoryCallback onError, OnSaved onSuccess)
{
    return runStory(
        QStringLiteral("storyDeleteCredential"),
        [=](StoryRun& run) -> QCoro::Task<void> {
            // The kind is tested first, which is what makes the cast valid. An account that holds
            // a totp is not deleted here: only the notice is given, and neither onSuccess nor
            // onError follows.
            if (element->kind() == CredentialKind::internetAccount
                && static_cast<const InternetAccountState&>(*element).totp) {
                onTotpNotice();
                co_return;
            }
            // A refusal ends the story quietly, before run.start(), with the element untouched.
            if (!co_await confirmDelete()) {
                co_return;
            }
            run.start();
            co_await run.saving(deleteCredentialOfItsKind(run.operations(), element));
            run.succeed();
            onSuccess(run.outcome());
        },
        plainFailure(onError));
}

QCoro::Task<void> storyDeletePaymentSecret(std::shared_ptr<const PaymentElement> element,
                                           StoryConfirmation confirmDelete, StoryCallback onError, OnSaved onSuccess)
{
    return runStory(
        QStringLiteral("storyDeletePaymentSecret"),
        [=](StoryRun& run) -> QCoro::Task<void> {
            if (!co_await confirmDelete()) {
                co_return;
            }
            run.start();
            const auto vault = run.operations();
            // Here the concrete class selects the operation, not a kind as for credentials. The
            // cast serves only as a test; the id is read from the base class.
            if (dynamic_cast<const CreditCardState*>(element.get())) {
                co_await run.saving(vault->deleteCreditCard(element->id));
            } else if (dynamic_cast<const IbanState*>(element.get())) {
                co_await run.saving(vault->deleteIban(element->id));
            }
            run.succeed();
            onSuccess(run.outcome());
        },
        plainFailure(onError));
}

QCoro::Task<void> storyMoveCredential(CredentialPtr element, FolderPicker pickFolder, StoryCallback onNoWriteAccess,
                                      StoryCallback onError, OnSaved onSuccess)
{
    return runStory(
        QStringLiteral("storyMoveCredential"),
        [=](StoryRun& run) -> QCoro::Task<void> {
            const std::optional<FolderForDisplay> folder = co_await pickFolder();
            // An empty result means that no folder was picked, and it must be tested before
            // `folder` is dereferenced. Picking the folder the element is already in also ends
            // here, since there is nothing to move.
            if (!folder || folder->id == element->parentID) {
                co_return;
            }
            // Fetched before run.start() because the ownership tests below need it; the run starts
            // only once the move is allowed.
            const auto vault = run.operations();
            if (isFolderOfAnotherOwner(*vault, *folder)) {
                onNoWriteAccess();
                co_return;
            }
            // Moving a shared element is reserved for its owner. An element that is not shared
            // passes without an ownership lookup.
            if (element->isShared() && !vault->amIOwner(element->id)) {
                co_return;
            }
            run.start();
            co_await run.saving(moveCredentialOfItsKind(vault, element, folder->id));
            run.succeed();
            onSuccess(run.outcome());
        },
        plainFailure(onError));
}

QCoro::Task<void> storyShareCredential(CredentialPtr element, StoryConfirmation confirmShare,
                                       StoryConfirmation confirmShareDespiteOldDevices, NamePrompt askDisplayName,
                                       StoryCallback onError, OnSaved onSuccess)
{
    return runStory(
        QStringLiteral("storyShareCredential"),
        [=](StoryRun& run) -> QCoro::Task<void> {
            // Unknown device versions count as old ones: the user is warned rather than surprised.
            const std::optional<bool> upToDate = co_await areAllDevicesUpToVersion();
            bool confirmed = false;
            // Only a definite true leads to the plain question. False and an empty answer both
            // lead to the warning about old devices.
            if (upToDate.value_or(false)) {
                confirmed = co_await confirmShare();
            } else {
                confirmed = co_await confirmShareDespiteOldDevices();
            }
            if (!confirmed) {
                co_return;
            }
            const std::optional<CurrentVault> current = currentVault().value();
            std::optional<QString> displayName;
            // The name is asked for only when the open vault is not pro. Otherwise displayName
            // stays empty and is passed on that way to the vault's operation.
            if (current && !current->isPro) {
                displayName = co_await askDisplayName(currentVaultNameState().value());
                // An empty answer cancels the sharing, unlike the empty displayName of a pro
                // vault, which goes ahead.
                if (!displayName) {
                    co_return;
                }
            }
            run.start(false);
            const auto vault = run.operations();
            // The setup operation depends on the kind, but each one takes the element's id, its
            // present parent folder and the display name.
            switch (element->kind()) {
            case CredentialKind::secureCode:
                co_await run.saving(
                    vault->setupSharedVaultWithUniqueSecureCode(element->id, element->parentID, displayName));
                break;
            case CredentialKind::internetAccount:
                co_await run.saving(
                    vault->setupSharedVaultWithUniqueInternetAccount(element->id, element->parentID, displayName));
                break;
            case CredentialKind::connectorAccount:
                co_await run.saving(
                    vault->setupSharedVaultWithUniqueConnectorAccount(element->id, element->parentID, displayName));
                break;
            case CredentialKind::folder:
                break;
            }
            run.succeed();
            onSuccess(run.outcome());
        },
        plainFailure(onError));
}

// The account is not read: its login and password are never put into the address, the screen
// offers to copy the password instead (onBasicAuthentication).
QCoro::Task<void> storyOpenAccountLink(ViewModelPtr<InternetAccountState> /*account*/, QString address,
                                       OpenAccountLinkCallbacks callbacks)
{
    return runStory(
        QStringLiteral("storyOpenAccountLink"),
        [=](StoryRun& run) -> QCoro::Task<void> {
            const QUrl uri(address.trimmed(), QUrl::StrictMode);
            // Text without a scheme, such as a bare host name, is an error, as is text that strict
            // parsing rejects. Blank input is caught after trimming.
            if (address.trimmed().isEmpty() || !uri.isValid() || uri.scheme().isEmpty()) {
                callbacks.onError();
                co_return;
            }
            if (!isWebAddress(uri)) {
                // A valid address of another scheme is not opened. The screen receives the text as
                // it was given, untrimmed.
                callbacks.onShowAddressOnly(address);
                co_return;
            }
            // Asked before the loading overlay shows: the overlay would keep the keyboard from the
            // question.
            if (uri.scheme().toLower() == QLatin1String("http") && !uri.userInfo().isEmpty()) {
                if (!co_await callbacks.confirmInsecureAddress()) {
                    co_return;
                }
            }
            run.start();
            // Found out before the address is opened, but told to the screen only after the launch
            // succeeded, so no offer to copy the password follows a failed launch.
            const bool basic = co_await ProxiedRequest::isHTTPBasicUrl(uri);
            bool launcherFailed = false;
            // Only a PlatformError counts as a refusal by the desktop. Other exceptions leave the
            // closure and take the usual failure path.
            try {
                auto open = serviceOpenUrl(uri.toString(QUrl::FullyEncoded));
                co_await std::move(open);
            } catch (const PlatformError&) {
                launcherFailed = true;
            }
            if (launcherFailed) {
                // The desktop refused the address: nothing of ours to report.
                run.endFailed();
                // Called by hand because the exception was caught above and so never reaches the
                // failure handler.
                callbacks.onError();
                co_return;
            }
            run.succeed();
            if (basic) {
                callbacks.onBasicAuthentication();
            }
            callbacks.onSuccess();
        },
        plainFailure(callbacks.onError));
}

QCoro::Task<void> storyRestoreAccountPassword(QString accountId, QString password, StoryCallback onError,
                                              OnSaved onSuccess)
{
    return runStory(
        QStringLiteral("storyRestoreAccountPassword"),
        [=](StoryRun& run) -> QCoro::Task<void> {
            // No question is asked and the present password is not compared: the caller must have
            // settled that this one is to be restored.
            run.start();
            if (currentVault().value()) {
                const auto vault = run.operations();
                // Awaited first, so that the new password is already queued when the
                // synchronisation is requested for this account's id.
                co_await vault->editInternetAccountPassword(accountId, password);
                co_await run.saving(vault->synchroniseChangesOf(accountId));
            }
            run.succeed();
            onSuccess(run.outcome());
        },
        plainFailure(onError));
}

QList<PasswordHistoryEntry> storyGetPasswordHistory(const QString& accountId)
{
    // A lookup: nothing to show is its only failure (no open vault, an account gone meanwhile).
    try {
        // An empty list can thus mean either that there is no history or that the lookup failed;
        // callers cannot tell the two apart.
        return requireCurrentVaultOperations()->getPasswordEditionHistory(accountId);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace vornalis
