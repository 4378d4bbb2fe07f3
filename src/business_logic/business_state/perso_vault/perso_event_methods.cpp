// Element operations of a personal vault: each change a user makes to an element becomes an event
// in the personal log or in the log of the personal shared vault that holds the element.
//
// A space is where an event goes: the personal log (the empty text) or a personal shared vault (its
// element id). An identifier "<svElId>/<id>" lies in that shared vault's space, and its event
// carries the inner "<id>".
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"

#include "business_logic/business_state/perso_vault/element_space.h"
#include "business_logic/external_models/element_creation_events.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/external_models/model_errors.h"
#include "business_logic/platform_and_web_services/partner/connector_api.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/string_processing.h"

#include <algorithm>

namespace vornalis {

namespace {

// Both pointers are taken by value, so they live in this coroutine's own frame: the two vaults
// stay alive until the synchronisation ends, even when the lambda that made the call is already
// gone.
QCoro::Task<void> synchroniseOneSharedVaultOf(std::shared_ptr<PersoVaultOrchestrator> vault,
                                              std::shared_ptr<PersoSharedVault> sharedVault)
{
    co_await sharedVaultServices().synchronizeSharedVault(vault, sharedVault);
}

} // namespace

// The gate of the element operations: it throws before anything is queued when the vault is
// locked. Most callers ignore the returned state and call it for the exception alone.
std::shared_ptr<const PersoVaultStateUnlocked> PersoVaultOrchestrator::requireUnlocked() const
{
    auto state = unlockedState();
    // Both are needed: the state is what gets read, while m_content holds the queue that personal
    // events are appended to.
    if (!state || !m_content) {
        throw VaultLockedException();
    }
    return state;
}

// Gives the state folded from the logs as they stand now, not the one unlockedState() holds. The
// two can differ, since the field edits append events without any rebuild. Use this one when a new
// event is computed from existing values.
std::shared_ptr<const PersoVaultStateUnlocked> PersoVaultOrchestrator::requireCurrentState()
{
    requireUnlocked();
    return foldLogs();
}

// Finds a loaded shared vault by its element id. An unknown id throws instead of giving null, so
// callers use the result without testing it.
std::shared_ptr<PersoSharedVault> PersoVaultOrchestrator::loadedSharedVault(const QString& sharedVaultElementId) const
{
    for (const auto& [id, sharedVault] : m_sharedVaultOrchestrators) {
        if (id == sharedVaultElementId) {
            return sharedVault;
        }
    }
    throw SharedVaultMissingException(QStringLiteral("The shared vault %1 is not loaded").arg(sharedVaultElementId));
}

// The id must come from the log that will carry the creation event: the personal log and each
// shared vault give out their own. The result goes into the event's elId as it is, with no shared
// vault prefix.
QString PersoVaultOrchestrator::newElementIdIn(const QString& space)
{
    return space.isEmpty() ? nextElementID() : loadedSharedVault(space)->nextSharedElementID();
}

// The single point through which the operations here add an event to a log. It only appends:
// showing and synchronising are left to queueIn, writeAndSynchronise or synchroniseChangesOf. An
// unloaded shared vault throws and nothing is added.
void PersoVaultOrchestrator::writeEvent(const QString& space, VornalisEvent event)
{
    // Tested again although callers went through requireUnlocked: deleteConnectorAccount, for one,
    // arrives here after waiting for the partner, and the vault may have been locked in the
    // meantime.
    if (!m_content) {
        throw VaultLockedException();
    }
    if (space.isEmpty()) {
        m_content->eventQueue.append(std::move(event));
    } else {
        loadedSharedVault(space)->addEvent(std::move(event));
    }
}

// Picks the synchronisation that fits the space, the device one for the personal log or that of
// the single shared vault, and hands it to keepingChangesThrough as a function to call later. The
// ChangeFate returned is the one that call gives.
QCoro::Task<ChangeFate> PersoVaultOrchestrator::synchroniseSpace(QString space, bool showChanges)
{
    // A member coroutine keeps only a raw `this` across its suspensions. This copy in the frame
    // holds the vault alive until the coroutine ends, and so it does in the other coroutines
    // below.
    auto self = shared_from_this();
    // The synchronisation is started only once the changes are written (keepingChangesThrough).
    std::function<QCoro::Task<void>()> startSync;
    if (space.isEmpty()) {
        startSync = [self] { return self->launchDeviceSynchro(); };
    } else {
        // Looked up before anything starts, so a shared vault that is not loaded fails here and no
        // synchronisation begins. The lambda then holds the vault itself, not its id.
        auto sharedVault = loadedSharedVault(space);
        startSync = [self, sharedVault] { return synchroniseOneSharedVaultOf(self, sharedVault); };
    }
    auto kept = keepingChangesThrough(startSync, showChanges);
    co_return co_await std::move(kept);
}

// Waits for the step, publishes whatever its outcome, then passes that outcome on: the fate on
// success, the original exception on failure.
QCoro::Task<ChangeFate> PersoVaultOrchestrator::publishingAfter(QCoro::Task<ChangeFate> step)
{
    auto self = shared_from_this();
    // The exception is set aside so that success and failure share the one publication below;
    // rethrowing from the handler would skip it.
    std::exception_ptr failure;
    ChangeFate fate;
    try {
        fate = co_await std::move(step);
    } catch (...) {
        failure = std::current_exception();
    }
    // Must stay ahead of the rethrow, otherwise a failed step would leave its changes unshown.
    publishIfChanged();
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return fate;
}

// Queues the event, shown at once with `withStateRebuild`; nothing is written or sent: the caller
// sends once after its last change. A step of a larger operation (no rebuild) shows nothing on its
// own.
void PersoVaultOrchestrator::queueIn(const QString& space, VornalisEvent event, bool withStateRebuild)
{
    // The event is queued first so that the rebuild includes it. Without a rebuild the held state
    // lags behind the log, and code that needs the new value has to go through
    // requireCurrentState.
    writeEvent(space, std::move(event));
    if (withStateRebuild) {
        rebuildFullState();
    }
}

// Queues the event and synchronises its space. With `withStateRebuild` it is shown at once; its
// write and the synchronisation then publish again only what differs, also when the
// synchronisation fails (a failed device synchronisation has written the queued event to the
// file). A step of a larger operation (no rebuild) shows nothing on its own.
QCoro::Task<ChangeFate> PersoVaultOrchestrator::writeAndSynchronise(QString space, VornalisEvent event,
                                                                    bool withStateRebuild)
{
    auto self = shared_from_this();
    // Queued before the synchronisation is created, so that this event is part of what gets
    // written and sent. If it throws, nothing is started.
    writeEvent(space, std::move(event));
    // The quiet path: showChanges is false and publishingAfter is left out, so neither success nor
    // failure publishes from here.
    if (!withStateRebuild) {
        co_return co_await synchroniseSpace(space, false);
    }
    // A QCoro task starts running when it is called, not when it is awaited: the synchronisation
    // is already under way when publishingAfter receives it. An exception it throws is kept in the
    // task until publishingAfter awaits it.
    auto sync = synchroniseSpace(space, true);
    auto published = publishingAfter(std::move(sync));
    co_return co_await std::move(published);
}

// The changes queued to one element are shown, written and its space synchronised; a failed
// synchronisation then propagates without publishing what it may have brought.
QCoro::Task<ChangeFate> PersoVaultOrchestrator::synchroniseChangesOf(QString elementId)
{
    auto self = shared_from_this();
    requireUnlocked();
    // Only the space of this one element is sent. For "sv1/a7" that is the shared vault "sv1"; for
    // a plain "a7" it is the personal log. Edits queued in another space need a call of their own.
    const ChangeFate fate = co_await synchroniseSpace(element_space::of(elementId), true);
    publishIfChanged();
    co_return fate;
}

// --- Creations ---

QCoro::Task<ChangeFate> PersoVaultOrchestrator::createSecureCode(SecureCodeFields code)
{
    auto self = shared_from_this();
    requireUnlocked();
    // The parent folder decides where the code is created. With parent "sv1/f2" the space is
    // "sv1", the new id is drawn from that shared vault, and the event names its parent as "f2".
    const QString space = element_space::of(code.parentID);
    VornalisEvent event = secureCodeCreationEvent(code, newElementIdIn(space), element_space::innerId(code.parentID));
    auto task = writeAndSynchronise(space, std::move(event), true);
    co_return co_await std::move(task);
}

// Follows the same path as createSecureCode, with the space taken from the parent folder, but its
// event also carries the current date.
QCoro::Task<ChangeFate> PersoVaultOrchestrator::createInternetAccount(InternetAccountFields account)
{
    auto self = shared_from_this();
    requireUnlocked();
    const QString space = element_space::of(account.parentID);
    VornalisEvent event = internetAccountCreationEvent(account, newElementIdIn(space),
                                                       element_space::innerId(account.parentID), DateTime::now());
    auto task = writeAndSynchronise(space, std::move(event), true);
    co_return co_await std::move(task);
}

// No space is worked out here: the account is created in the personal log, directly under the root
// folder and without a note. A note can be added later through editConnectorAccountNote.
QCoro::Task<ChangeFate> PersoVaultOrchestrator::createConnectorAccount(ConnectorAccountFields account)
{
    auto self = shared_from_this();
    requireUnlocked();
    VornalisEvent event = ConnectorAccountCreationEvent{.elId = nextElementID(),
                                                        .name = account.name,
                                                        .url = account.url,
                                                        .login = account.login,
                                                        .pwd = account.password,
                                                        .note = std::nullopt,
                                                        .parentID = kRootFolderId,
                                                        .date = DateTime::now(),
                                                        .accountData = account.accountData};
    auto task = writeAndSynchronise(QString(), std::move(event), true);
    co_return co_await std::move(task);
}

// Creates the folder in the space of its parent, so a subfolder of a shared folder belongs to the
// same shared vault. The caller gets the fate of the change, not the new folder's id.
QCoro::Task<ChangeFate> PersoVaultOrchestrator::createFolder(QString name, QString parentId)
{
    auto self = shared_from_this();
    requireUnlocked();
    const QString space = element_space::of(parentId);
    // Both ids are relative to the log that receives the event: under "sv1/f2", the new id comes
    // from "sv1" and the parent is written as "f2".
    VornalisEvent event =
        FolderCreationEvent{.elId = newElementIdIn(space), .name = name, .parentID = element_space::innerId(parentId)};
    auto task = writeAndSynchronise(space, std::move(event), true);
    co_return co_await std::move(task);
}

// An IBAN has no parent folder and goes to the personal log, so its id comes from nextElementID()
// directly. The fields are stored as given, with no check of the number or the BIC.
QCoro::Task<ChangeFate> PersoVaultOrchestrator::createIban(IbanFields iban)
{
    auto self = shared_from_this();
    requireUnlocked();
    VornalisEvent event = IbanCreationEvent{.elId = nextElementID(),
                                            .ibanTitle = iban.ibanTitle,
                                            .ibanNumber = iban.ibanNumber,
                                            .bic = iban.bic,
                                            .holderName = iban.holderName};
    auto task = writeAndSynchronise(QString(), std::move(event), true);
    co_return co_await std::move(task);
}

// Like an IBAN, a card goes to the personal log without a parent folder.
QCoro::Task<ChangeFate> PersoVaultOrchestrator::createCreditCard(CreditCardFields card)
{
    auto self = shared_from_this();
    requireUnlocked();
    // The card number is reduced to its digits before it enters the log, so "1234 5678" is stored
    // as "12345678". The other fields are kept as typed.
    VornalisEvent event = CreditCardCreationEvent{.elId = nextElementID(),
                                                  .cardTitle = card.cardTitle,
                                                  .cardNumber = removeNonNumericCharacters(card.cardNumber),
                                                  .nameOnCard = card.nameOnCard,
                                                  .expiryDate = card.expiryDate,
                                                  .postalCode = card.postalCode,
                                                  .cvv = card.cvv};
    auto task = writeAndSynchronise(QString(), std::move(event), true);
    co_return co_await std::move(task);
}

// --- Field edits ---

// Each edit below: the unlocked test, then the event (inner id, new value, the local date now)
// queued in the element's space. Payment cards and IBANs live in the personal log only.
#define VORNALIS_FIELD_EDIT(Method, ValueType, Event, Field, Space, EventId)                                           \
    QCoro::Task<void> PersoVaultOrchestrator::Method(QString id, ValueType value)                                      \
    {                                                                                                                  \
        auto self = shared_from_this();                                                                                \
        requireUnlocked();                                                                                             \
        VornalisEvent event = Event{.elId = EventId, .Field = value, .date = DateTime::now()};                         \
        writeEvent(Space, std::move(event));                                                                           \
        co_return;                                                                                                     \
    }

// These methods only queue: they neither show nor send anything. A caller makes its edits to an
// element, then calls synchroniseChangesOf once with the same id. The space and event id arguments
// are pasted into the method body, so `id` in them is the method's parameter: "sv1/a7" writes to
// "sv1" with elId "a7", while the card and IBAN lines pass the id through unchanged. The existence
// of the element is not checked.
VORNALIS_FIELD_EDIT(editSecureCodeName, QString, SecureCodeNameEditionEvent, name, element_space::of(id),
                    element_space::innerId(id))
VORNALIS_FIELD_EDIT(editSecureCodeCode, QString, SecureCodeCodeEditionEvent, code, element_space::of(id),
                    element_space::innerId(id))
VORNALIS_FIELD_EDIT(editSecureCodeNote, std::optional<QString>, SecureCodeNoteEditionEvent, note, element_space::of(id),
                    element_space::innerId(id))
VORNALIS_FIELD_EDIT(editInternetAccountName, QString, InternetAccountNameEditionEvent, name, element_space::of(id),
                    element_space::innerId(id))
VORNALIS_FIELD_EDIT(editInternetAccountNote, std::optional<QString>, InternetAccountNoteEditionEvent, note,
                    element_space::of(id), element_space::innerId(id))
VORNALIS_FIELD_EDIT(editInternetAccountTotp, std::optional<TotpUrlDescriptor>, InternetAccountTotpEditionEvent, totp,
                    element_space::of(id), element_space::innerId(id))
VORNALIS_FIELD_EDIT(editConnectorAccountName, QString, ConnectorAccountNameEditionEvent, name, element_space::of(id),
                    element_space::innerId(id))
VORNALIS_FIELD_EDIT(editConnectorAccountNote, std::optional<QString>, ConnectorAccountNoteEditionEvent, note,
                    element_space::of(id), element_space::innerId(id))
VORNALIS_FIELD_EDIT(editConnectorAccountData, JsonObjectList, ConnectorAccountDataEditionEvent, accountData,
                    element_space::of(id), element_space::innerId(id))
VORNALIS_FIELD_EDIT(editIbanTitle, QString, IbanTitleEditionEvent, ibanTitle, QString(), id)
VORNALIS_FIELD_EDIT(editIbanNumber, QString, IbanNumberEditionEvent, ibanNumber, QString(), id)
VORNALIS_FIELD_EDIT(editIbanHolderName, QString, IbanHolderNameEditionEvent, holderName, QString(), id)
VORNALIS_FIELD_EDIT(editIbanBic, QString, IbanBicEditionEvent, bic, QString(), id)
VORNALIS_FIELD_EDIT(editCreditCardTitle, QString, CreditCardTitleEditionEvent, cardTitle, QString(), id)
VORNALIS_FIELD_EDIT(editCreditCardNumber, QString, CreditCardNumberEditionEvent, cardNumber, QString(), id)
VORNALIS_FIELD_EDIT(editCreditCardNameOnCard, QString, CreditCardNameOnCardEditionEvent, nameOnCard, QString(), id)
VORNALIS_FIELD_EDIT(editCreditCardExpiryDate, DateTime, CreditCardExpiryDateEditionEvent, expiryDate, QString(), id)
VORNALIS_FIELD_EDIT(editCreditCardPostalCode, QString, CreditCardPostalCodeEditionEvent, postalCode, QString(), id)

VORNALIS_FIELD_EDIT(editInternetAccountLogin, QString, InternetAccountLoginEditionEvent, login, element_space::of(id),
                    element_space::innerId(id))
VORNALIS_FIELD_EDIT(editInternetAccountPassword, QString, InternetAccountPasswordEditionEvent, pwd,
                    element_space::of(id), element_space::innerId(id))

#undef VORNALIS_FIELD_EDIT

QCoro::Task<void> PersoVaultOrchestrator::editCreditCardCVV(QString id, std::optional<QString> cvv)
{
    // Written out by hand because designated initialisers must follow the order in which the
    // fields are declared. This event has its date before the value, whereas the macro puts the
    // value before the date.
    auto self = shared_from_this();
    requireUnlocked();
    VornalisEvent event = CreditCardCvvEditionEvent{.elId = id, .date = DateTime::now(), .cvv = cvv};
    writeEvent(QString(), std::move(event));
    co_return;
}

// The event carries the complete list, not a difference, so the caller must pass the addresses to
// keep as well as the new ones. Like the other edits, it only queues.
QCoro::Task<void> PersoVaultOrchestrator::editInternetAccountUrls(QString id, QStringList urls)
{
    auto self = shared_from_this();
    requireUnlocked();
    // Drops entries that are nothing but the scheme, as left by a prefilled field nobody
    // completed. removeAll compares whole entries, so one with a host after the scheme stays. The
    // list may end up empty and is still written.
    urls.removeAll(QStringLiteral("https://"));
    VornalisEvent event =
        InternetAccountUrlsEditionEvent{.elId = element_space::innerId(id), .urls = urls, .date = DateTime::now()};
    writeEvent(element_space::of(id), std::move(event));
    co_return;
}

// Reads the account's current addresses, adds one, writes the whole list back, then synchronises
// the account's space.
QCoro::Task<ChangeFate> PersoVaultOrchestrator::addInternetAccountUrl(QString accountId, QString url)
{
    auto self = shared_from_this();
    // An empty address or a locked vault counts as nothing to do and is answered with noChange,
    // where the other operations throw on a locked vault.
    if (url.isEmpty() || !unlockedState() || !m_content) {
        co_return ChangeFate::noChange();
    }
    // The list is replaced as a whole, so it has to start from the logs. If the held state shows
    // [a] while an edit to [a, b] is queued, adding c must give [a, b, c]; starting from the held
    // state would give [a, c] and lose b.
    const auto state = requireCurrentState();
    // The comparison uses the full id, shared vault prefix included; the inner id alone could
    // belong to elements of several spaces.
    const auto account = std::find_if(state->internetAccounts.cbegin(), state->internetAccounts.cend(),
                                      [&](const InternetAccountState& a) { return a.id == accountId; });
    if (account == state->internetAccounts.cend()) {
        throw ModelStateError(QStringLiteral("No internet account %1 in the vault").arg(accountId));
    }
    // A copy, because the folded state is const: the change reaches the vault only through the
    // event.
    QStringList urls = account->urls;
    urls.append(url);
    // Must finish before synchroniseChangesOf is called, as that call sends what is already
    // queued.
    co_await editInternetAccountUrls(accountId, urls);
    auto sending = synchroniseChangesOf(accountId);
    co_return co_await std::move(sending);
}

// Renames a folder, or a whole shared vault when the folder is that vault's root. In both cases
// the event goes to the log of the space the folder lies in.
QCoro::Task<ChangeFate> PersoVaultOrchestrator::editFolderName(QString folderId, QString name)
{
    auto self = shared_from_this();
    requireUnlocked();
    // The space also tells the two kinds of root folder apart: the personal root has an empty
    // space and gets an ordinary FolderEditionEvent, while the root inside "sv1" gets the event
    // that renames "sv1".
    const QString space = element_space::of(folderId);
    // A shared vault's root folder carries the shared vault's name.
    VornalisEvent event = !space.isEmpty() && element_space::innerId(folderId) == kRootFolderId
        ? VornalisEvent(SharedVaultNameEditionEvent{.name = name})
        : VornalisEvent(
            FolderEditionEvent{.elId = element_space::innerId(folderId), .name = name, .date = DateTime::now()});
    auto task = writeAndSynchronise(space, std::move(event), true);
    co_return co_await std::move(task);
}

// --- Deletions ---

QCoro::Task<ChangeFate> PersoVaultOrchestrator::deleteSecureCode(QString id)
{
    auto self = shared_from_this();
    requireUnlocked();
    // The deletion event carries the inner id alone, as the log it is written to already tells
    // which shared vault is meant.
    VornalisEvent event = SecureCodeDeletionEvent{.elId = element_space::innerId(id)};
    auto task = writeAndSynchronise(element_space::of(id), std::move(event), true);
    co_return co_await std::move(task);
}

// The same event as deleteSecureCode, without the synchronisation. Deleting ten codes of one space
// then takes ten of these calls and a single synchronisation.
QCoro::Task<void> PersoVaultOrchestrator::queueDeleteSecureCode(QString id, bool withStateRebuild)
{
    auto self = shared_from_this();
    requireUnlocked();
    queueIn(element_space::of(id), SecureCodeDeletionEvent{.elId = element_space::innerId(id)}, withStateRebuild);
    co_return;
}

// Deletes in the vault only and contacts no outside service, unlike deleteConnectorAccount.
QCoro::Task<ChangeFate> PersoVaultOrchestrator::deleteInternetAccount(QString id)
{
    auto self = shared_from_this();
    requireUnlocked();
    VornalisEvent event = InternetAccountDeletionEvent{.elId = element_space::innerId(id)};
    auto task = writeAndSynchronise(element_space::of(id), std::move(event), true);
    co_return co_await std::move(task);
}

// The counterpart of queueDeleteSecureCode: the caller still has to synchronise the space of each
// id it queued.
QCoro::Task<void> PersoVaultOrchestrator::queueDeleteInternetAccount(QString id, bool withStateRebuild)
{
    auto self = shared_from_this();
    requireUnlocked();
    queueIn(element_space::of(id), InternetAccountDeletionEvent{.elId = element_space::innerId(id)}, withStateRebuild);
    co_return;
}

// Two steps in a fixed order: the partner's side, then the vault's. If the partner refuses or the
// call fails, the exception leaves from the first step, no event is written and the element stays
// in the vault, so the deletion can be tried again.
QCoro::Task<ChangeFate> PersoVaultOrchestrator::deleteConnectorAccount(ConnectorAccountState account)
{
    auto self = shared_from_this();
    // Copied now because the account is moved into the next call, and its id is needed afterwards.
    const QString id = account.id;
    // Also performs the unlocked test, which is why there is none in this method.
    co_await deleteAtPartner(std::move(account), true);
    VornalisEvent event = ConnectorAccountDeletionEvent{.elId = element_space::innerId(id)};
    auto task = writeAndSynchronise(element_space::of(id), std::move(event), true);
    co_return co_await std::move(task);
}

// The step form of deleteConnectorAccount: the partner is still contacted and awaited at once, and
// only the vault's own event waits for the caller's synchronisation.
QCoro::Task<void> PersoVaultOrchestrator::queueDeleteConnectorAccount(ConnectorAccountState account,
                                                                      bool withStateRebuild)
{
    auto self = shared_from_this();
    const QString id = account.id;
    // The flag serves twice: here it decides whether a failure publishes, and in queueIn whether
    // the queued deletion is shown.
    co_await deleteAtPartner(std::move(account), withStateRebuild);
    queueIn(element_space::of(id), ConnectorAccountDeletionEvent{.elId = element_space::innerId(id)}, withStateRebuild);
}

// Asks the partner to delete the account, using the credentials stored in the element, and returns
// normally only when the partner answers `done`. It queues no event: that is the caller's next
// step.
QCoro::Task<void> PersoVaultOrchestrator::deleteAtPartner(ConnectorAccountState account, bool withStateRebuild)
{
    auto self = shared_from_this();
    requireUnlocked();
    std::exception_ptr failure;
    try {
        // The partner deletes the account and its data before the vault forgets it.
        const DeletionStatus status =
            co_await ConnectorApi::deleteAccountAndData(account.url, account.userId, account.password);
        // Any other status becomes an exception, so a refusal and a failed call take the same path
        // below.
        if (status != DeletionStatus::done) {
            throw CannotDeleteConnectorAccountException(status);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Within a larger operation the failure goes up without publishing, which leaves the
        // display to the caller.
        if (withStateRebuild) {
            publishIfChanged();
        }
        std::rethrow_exception(failure);
    }
}

// IBANs live in the personal log, so the id is used whole and the space is the empty text.
QCoro::Task<ChangeFate> PersoVaultOrchestrator::deleteIban(QString id)
{
    auto self = shared_from_this();
    requireUnlocked();
    VornalisEvent event = IbanDeletionEvent{.elId = id};
    auto task = writeAndSynchronise(QString(), std::move(event), true);
    co_return co_await std::move(task);
}

// Same path as deleteIban, with the id used whole in the personal log.
QCoro::Task<ChangeFate> PersoVaultOrchestrator::deleteCreditCard(QString id)
{
    auto self = shared_from_this();
    requireUnlocked();
    VornalisEvent event = CreditCardDeletionEvent{.elId = id};
    auto task = writeAndSynchronise(QString(), std::move(event), true);
    co_return co_await std::move(task);
}

// Where a shared vault is shown is recorded in the personal log, not in the shared vault's own, so
// the event goes to the empty space even though it concerns a shared vault.
QCoro::Task<ChangeFate> PersoVaultOrchestrator::moveSharedVaultIntoFolder(QString sharedVaultId, QString folderId)
{
    auto self = shared_from_this();
    requireUnlocked();
    // The placement is built before writeAndSynchronise runs, so a refused folder throws with
    // nothing queued or sent.
    auto task = writeAndSynchronise(QString(), sharedVaultPlacement(sharedVaultId, folderId), true);
    co_return co_await std::move(task);
}

// Unlike the queued deletions it takes no rebuild flag and shows nothing itself: the caller
// publishes and synchronises the personal log when its operation is complete.
QCoro::Task<void> PersoVaultOrchestrator::queueMoveSharedVaultIntoFolder(QString sharedVaultId, QString folderId)
{
    auto self = shared_from_this();
    requireUnlocked();
    queueIn(QString(), sharedVaultPlacement(sharedVaultId, folderId), false);
    co_return;
}

// Builds the placement event shared by the two methods above, and refuses a destination inside a
// shared vault: "f2" is accepted, "sv1/f2" throws.
VornalisEvent PersoVaultOrchestrator::sharedVaultPlacement(const QString& sharedVaultId, const QString& folderId)
{
    if (ElementIDX::isShared(folderId)) {
        throw MoveSharedVaultInsideSharedVaultException();
    }
    // The shared vault may be named by an id within it: "sv1/<id>" is cut down to "sv1". Here elId
    // is the destination folder, not the element being moved.
    return SharedVaultMoveToFolder{.sharedVaultId = ElementIDX::parentSharedVaultID(sharedVaultId), .elId = folderId};
}

} // namespace vornalis
