#pragma once
// The use cases on one credential of the open vault: add, edit, delete, move and share an internet
// account, secure code, connector account or payment element, open an account's address, read and
// restore its password history. Each runs in the story frame (story_frame.h): it never throws to
// its caller and ends through exactly one of its callbacks, or none when the user stopped it. A
// story that changes the vault ends as saved once the change is on this device, its answer taking
// the outcome (SaveOutcome: synchronised or not, and why); its error callback means nothing was kept.
#include "business_logic/external_models/credential_records.h"
#include "business_logic/external_models/totp_url_descriptor.h"
#include "business_logic/services/helpers/date_time.h"
#include "business_logic/stories/story_frame.h"
#include "business_to_ui_model/credential_element_state.h"
#include "business_to_ui_model/payment_element.h"
#include "business_to_ui_model/view_model_lists.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vornalis {

using StoryCallback = std::function<void()>;
using StoryConfirmation = std::function<QCoro::Task<bool>()>;
// Answers the folder the user picked, or nothing.
using FolderPicker = std::function<QCoro::Task<std::optional<FolderForDisplay>>()>;
using NamePrompt = std::function<QCoro::Task<std::optional<QString>>(QString initialValue)>;

QCoro::Task<void> storyAddCreditCard(CreditCardFields card, StoryCallback onError, OnSaved onSuccess);
// The account's addresses are kept when valid (empty ones dropped) before they are stored.
QCoro::Task<void> storyAddInternetAccount(InternetAccountFields account, StoryCallback onError, OnSaved onSuccess);
QCoro::Task<void> storyAddIban(IbanFields iban, StoryCallback onError, OnSaved onSuccess);
QCoro::Task<void> storyAddSecureCode(SecureCodeFields code, StoryCallback onError, OnSaved onSuccess);

// Each differing field is edited (queued) in turn; one synchronisation follows when something
// changed. The outcome says whether anything changed (SaveOutcome::changed). The folder of an internet account or a
// secure code is not edited here (its `parentID` is not read): moving is a story of its own.
QCoro::Task<void> storyEditCreditCard(QString id, CreditCardFields card, StoryCallback onError, OnSaved onSuccess);
QCoro::Task<void> storyEditSecureCode(QString id, SecureCodeFields code, StoryCallback onError, OnSaved onSuccess);
QCoro::Task<void> storyEditIban(QString id, IbanFields iban, StoryCallback onError, OnSaved onSuccess);
// `onEdited` follows the last field, before the synchronisation, whether anything changed or not.
QCoro::Task<void> storyEditInternetAccount(QString id, InternetAccountFields account, StoryCallback onError,
                                           StoryCallback onEdited, OnSaved onSuccess);

// An account with a one-time-password key is not deleted here: `onTotpNotice` tells the user.
QCoro::Task<void> storyDeleteCredential(CredentialPtr element, StoryCallback onTotpNotice,
                                        StoryConfirmation confirmDelete, StoryCallback onError, OnSaved onSuccess);
QCoro::Task<void> storyDeletePaymentSecret(std::shared_ptr<const PaymentElement> element,
                                           StoryConfirmation confirmDelete, StoryCallback onError, OnSaved onSuccess);
QCoro::Task<void> storyMoveCredential(CredentialPtr element, FolderPicker pickFolder, StoryCallback onNoWriteAccess,
                                      StoryCallback onError, OnSaved onSuccess);
// The credential becomes a shared vault of its own. Personal vaults ask the name shown to the
// recipients, starting from the vault's name.
QCoro::Task<void> storyShareCredential(CredentialPtr element, StoryConfirmation confirmShare,
                                       StoryConfirmation confirmShareDespiteOldDevices, NamePrompt askDisplayName,
                                       StoryCallback onError, OnSaved onSuccess);

struct OpenAccountLinkCallbacks {
    // An http address carrying user information: opening it shows them to the network.
    StoryConfirmation confirmInsecureAddress;
    // An address that is not http or https is never handed to the desktop (it may run a local
    // file or another program): the screen shows it for the user to copy.
    std::function<void(QString address)> onShowAddressOnly;
    // The site asks for HTTP Basic authentication: the plain address was opened, and the screen
    // offers to copy the account's password (a password is never put in an address).
    StoryCallback onBasicAuthentication;
    StoryCallback onError;
    StoryCallback onSuccess;
};
QCoro::Task<void> storyOpenAccountLink(ViewModelPtr<InternetAccountState> account, QString address,
                                       OpenAccountLinkCallbacks callbacks);

// With no open vault there is nothing to restore into: success all the same.
QCoro::Task<void> storyRestoreAccountPassword(QString accountId, QString password, StoryCallback onError,
                                              OnSaved onSuccess);
// Synchronous, outside the frame: empty without an open vault or an account of this identifier.
QList<PasswordHistoryEntry> storyGetPasswordHistory(const QString& accountId);

} // namespace vornalis
