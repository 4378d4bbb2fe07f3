// Element operations of ProVaultOrchestrator: every change to a credential, a payment card or an
// IBAN becomes an event, routed to the vault's queue or to the shared vault holding the element.
#include "business_logic/business_state/app_state/connectivity.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/external_models/element_creation_events.h"
#include "business_logic/platform_and_web_services/partner/connector_api.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <stdexcept>

namespace vornalis {

namespace {

// The first element with this identifier, or nullptr. The pointer leads into the list itself, so
// the caller must keep the state that owns the list alive while using it.
template <typename T>
const T* findProStateElement(const QList<T>& list, const QString& id)
{
    for (const T& element : list) {
        if (element.id == id) {
            return &element;
        }
    }
    return nullptr;
}

} // namespace

// --- Routing ----------------------------------------------------------------------------------------

std::shared_ptr<ProSharedVault> ProVaultOrchestrator::requireSharedVault(const QString& elementId) const
{
    // An identifier whose shared vault part is not a number leaves ok false and skips the lookup.
    // It then ends in the same exception as a number that matches no opened shared vault, so
    // callers get a non-null pointer or a throw.
    bool ok = false;
    const std::int64_t id = ElementIDX::parentSharedVaultID(elementId).toLongLong(&ok);
    const std::shared_ptr<ProSharedVault> shared = ok ? sharedVault(id) : nullptr;
    if (!shared) {
        throw std::logic_error("No opened shared vault holds this element");
    }
    return shared;
}

// Used by the credential moves, both those that push at once and those that only queue. Other
// changes can be queued without a connection.
void ProVaultOrchestrator::requireOnline() const
{
    if (!connectivity().value()) {
        throw ForbiddenOperationWhenOffline();
    }
}

// For events that belong to the vault's own queue whatever their identifier: no shared vault is
// looked for. The lock check comes before the queue is touched.
void ProVaultOrchestrator::queueWithLockCheck(VornalisEvent event)
{
    requireUnlocked();
    queueEvent(std::move(event));
}

// Chooses the queue from the identifier and gives the builder the identifier as that queue knows
// it: the inner one for a shared vault, the unchanged one for the vault itself. The builder runs
// only after the lock check and the shared vault lookup, so a refusal there leaves both queues as
// they were.
void ProVaultOrchestrator::routeEvent(const QString& elementId, const EventBuilder& build)
{
    requireUnlocked();
    if (ElementIDX::isShared(elementId)) {
        const std::shared_ptr<ProSharedVault> shared = requireSharedVault(elementId);
        shared->addPendingEvent(build(ElementIDX::elementIDInSharedVault(elementId)));
        // The event went into the shared vault's own queue without passing through queueEvent, so
        // the new amount of unsent changes is published from here.
        publishUnsentChanges();
    } else {
        queueEvent(build(elementId));
    }
}

// If the routing throws, nothing is pushed. If the push fails, nothing here takes the event back
// out of its queue.
QCoro::Task<ChangeFate> ProVaultOrchestrator::routeEventAndPush(QString elementId, EventBuilder build)
{
    // Keeps the orchestrator alive while the coroutine is suspended, even if every other owner
    // lets go of it meanwhile. The other coroutines that await do the same.
    auto self = shared_from_this();
    routeEvent(elementId, build);
    auto pushing = pushChangesOf(elementId);
    co_return co_await std::move(pushing);
}

// The identifier only tells which space to push, the vault or one shared vault. The lambda holds
// its own copies of self and of the identifier, so it does not depend on this frame.
QCoro::Task<ChangeFate> ProVaultOrchestrator::pushChangesOf(QString elementId)
{
    auto self = shared_from_this();
    auto pushing = pushingChange([self, elementId] { return self->pushSpaceOf(elementId); });
    co_return co_await std::move(pushing);
}

// The second half of an edit: the edit methods only queue, then this pushes the space of the
// element and rebuilds the state.
QCoro::Task<ChangeFate> ProVaultOrchestrator::synchroniseChangesOf(QString elementId)
{
    auto self = shared_from_this();
    // Checked before pushChangesOf is called, because that task starts at the call and not at the
    // await.
    requireUnlocked();
    auto rebuilt = rebuiltAfter(pushChangesOf(elementId));
    co_return co_await std::move(rebuilt);
}

QCoro::Task<void> ProVaultOrchestrator::pushMove(QString targetParentId, QString sourceId)
{
    auto self = shared_from_this();
    // The copy first: the source leaves the server only after it.
    co_await pushSpaceOf(targetParentId);
    // Reached only when the first push has not thrown, so a copy that failed to leave also holds
    // back the removal of its source.
    co_await pushSpaceOf(sourceId);
}

// The identifier as the space holding the element knows it; an element of the vault itself keeps
// its identifier unchanged.
QString ProVaultOrchestrator::innerId(const QString& elementId)
{
    return ElementIDX::isShared(elementId) ? ElementIDX::elementIDInSharedVault(elementId) : elementId;
}

// Whether one queue serves both identifiers. Two elements of the vault itself share a space, and
// so do two elements of shared vault 12; one of shared vault 12 and one of shared vault 15 do not,
// nor does a shared element with one of the vault.
bool ProVaultOrchestrator::inOneSpace(const QString& first, const QString& second)
{
    if (ElementIDX::isShared(first) != ElementIDX::isShared(second)) {
        return false;
    }
    return !ElementIDX::isShared(first)
        || ElementIDX::parentSharedVaultID(first) == ElementIDX::parentSharedVaultID(second);
}

// A move within one space is a single event, so one push is enough. Across spaces two queues hold
// the two halves, and pushMove sends them in order under one pushingChange.
QCoro::Task<ChangeFate> ProVaultOrchestrator::pushMoveOf(QString elementId, QString newParentID)
{
    auto self = shared_from_this();
    if (inOneSpace(elementId, newParentID)) {
        auto pushing = pushChangesOf(elementId);
        co_return co_await std::move(pushing);
    }
    auto pushing = pushingChange([self, newParentID, elementId] { return self->pushMove(newParentID, elementId); });
    co_return co_await std::move(pushing);
}

// Rebuilds whether or not there was a failure, so that the state shows what the queues hold now. A
// null failure means success and the method simply returns. If the rebuild itself throws, that
// exception replaces the earlier one.
void ProVaultOrchestrator::rebuildThenRethrow(std::exception_ptr failure)
{
    rebuildFullState();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Awaits a step that has already been started, then rebuilds whatever its outcome. The exception
// is stored and not handled inside the catch, so that success and failure go through the same
// rebuild.
QCoro::Task<ChangeFate> ProVaultOrchestrator::rebuiltAfter(QCoro::Task<ChangeFate> step)
{
    auto self = shared_from_this();
    std::exception_ptr failure;
    ChangeFate fate;
    try {
        fate = co_await std::move(step);
    } catch (...) {
        failure = std::current_exception();
    }
    rebuildThenRethrow(failure);
    // Reached only after a success, since a failure is rethrown just above; the default fate is
    // therefore not returned in place of an error.
    co_return fate;
}

// The usual path of creations and deletions: queue the event, push its space, rebuild the state,
// then give the fate or rethrow.
QCoro::Task<ChangeFate> ProVaultOrchestrator::routeEventAndPushThenRebuild(QString elementId, EventBuilder build)
{
    auto self = shared_from_this();
    // routeEvent checks the lock too, but a refusal there would be caught by rebuiltAfter and
    // cause a rebuild first. Checking here makes a locked vault fail at once, with its state
    // untouched.
    requireUnlocked();
    auto routing = routeEventAndPush(elementId, build);
    auto rebuilt = rebuiltAfter(std::move(routing));
    co_return co_await std::move(rebuilt);
}

// The counterpart of rebuiltAfter for changes that are queued and not pushed. The function given
// is run before this returns, so callers may capture their locals by reference. Without
// withStateRebuild the state is left as it is and the caller has to see to the rebuild; a failure
// is rethrown in both cases.
void ProVaultOrchestrator::rebuiltAfterQueuing(const std::function<void()>& queue, bool withStateRebuild)
{
    std::exception_ptr failure;
    try {
        queue();
    } catch (...) {
        failure = std::current_exception();
    }
    if (withStateRebuild) {
        rebuildThenRethrow(failure);
    } else if (failure) {
        std::rethrow_exception(failure);
    }
}

// --- Creations --------------------------------------------------------------------------------------

QCoro::Task<ChangeFate> ProVaultOrchestrator::createInternetAccount(InternetAccountFields account)
{
    auto self = shared_from_this();
    requireUnlocked();
    // The identifier is drawn from the content that will hold the account, the shared vault's or
    // the vault's own. It is already in the form that content uses, so the builder takes it as it
    // is and only the parent needs translating.
    const QString newId = ElementIDX::isShared(account.parentID) ? requireSharedVault(account.parentID)->nextElementID()
                                                                 : m_content->nextElementID();
    // Taken once, before the routing, so the event carries the time of the request and not that of
    // the push.
    const DateTime date = DateTime::now();
    // Captures by value: the builder is handed to other coroutines and must not refer to the
    // locals of this one.
    auto build = [=](const QString& innerParent) -> VornalisEvent {
        return internetAccountCreationEvent(account, newId, innerParent, date);
    };
    // Routed by the parent folder, since the new account's own identifier is an inner one and
    // would not tell which shared vault it belongs to.
    auto routing = routeEventAndPushThenRebuild(account.parentID, build);
    co_return co_await std::move(routing);
}

QCoro::Task<ChangeFate> ProVaultOrchestrator::createSecureCode(SecureCodeFields code)
{
    auto self = shared_from_this();
    requireUnlocked();
    // As for an internet account, the target space numbers its own elements; a parent in a shared
    // vault that is not opened throws here, before anything is queued.
    const QString newId = ElementIDX::isShared(code.parentID) ? requireSharedVault(code.parentID)->nextElementID()
                                                              : m_content->nextElementID();
    auto build = [=](const QString& innerParent) -> VornalisEvent {
        return secureCodeCreationEvent(code, newId, innerParent);
    };
    auto routing = routeEventAndPushThenRebuild(code.parentID, build);
    co_return co_await std::move(routing);
}

QCoro::Task<ChangeFate> ProVaultOrchestrator::createFolder(QString name, QString parentID)
{
    auto self = shared_from_this();
    requireUnlocked();
    // The folder takes its identifier from the space of its parent, so a subfolder made in a
    // shared folder belongs to that shared vault.
    const QString newId =
        ElementIDX::isShared(parentID) ? requireSharedVault(parentID)->nextElementID() : m_content->nextElementID();
    auto build = [=](const QString& innerParent) -> VornalisEvent {
        return FolderCreationEvent{.elId = newId, .name = name, .parentID = innerParent};
    };
    auto routing = routeEventAndPushThenRebuild(parentID, build);
    co_return co_await std::move(routing);
}

QCoro::Task<ChangeFate> ProVaultOrchestrator::createConnectorAccount(ConnectorAccountFields account)
{
    auto self = shared_from_this();
    requireUnlocked();
    // A connector account is created in the vault's root folder, so its identifier comes from the
    // vault's own content and no shared vault is consulted.
    const QString newId = m_content->nextElementID();
    const DateTime date = DateTime::now();
    // The builder ignores the parent it is given because the root folder is already written into
    // the event. The note starts absent; it can be set later by its own edition.
    auto build = [=](const QString&) -> VornalisEvent {
        return ConnectorAccountCreationEvent{.elId = newId,
                                             .name = account.name,
                                             .url = account.url,
                                             .login = account.login,
                                             .pwd = account.password,
                                             .note = std::nullopt,
                                             .parentID = kRootFolderId,
                                             .date = date,
                                             .accountData = account.accountData};
    };
    auto routing = routeEventAndPushThenRebuild(kRootFolderId, build);
    co_return co_await std::move(routing);
}

QCoro::Task<ChangeFate> ProVaultOrchestrator::createCreditCard(CreditCardFields card)
{
    auto self = shared_from_this();
    requireUnlocked();
    const QString newId = m_content->nextElementID();
    // A card has no parent folder, and its identifier is already known, so the builder has no use
    // for its argument.
    auto build = [=](const QString&) -> VornalisEvent {
        return CreditCardCreationEvent{.elId = newId,
                                       .cardTitle = card.cardTitle,
                                       .cardNumber = card.cardNumber,
                                       .nameOnCard = card.nameOnCard,
                                       .expiryDate = card.expiryDate,
                                       .postalCode = card.postalCode,
                                       .cvv = card.cvv};
    };
    // With no parent to route by, the card's new identifier is used to choose the queue.
    auto routing = routeEventAndPushThenRebuild(newId, build);
    co_return co_await std::move(routing);
}

QCoro::Task<ChangeFate> ProVaultOrchestrator::createIban(IbanFields iban)
{
    auto self = shared_from_this();
    requireUnlocked();
    const QString newId = m_content->nextElementID();
    // As for a card, the event holds no parent and the builder leaves its argument unused; the
    // IBAN is routed by its own new identifier.
    auto build = [=](const QString&) -> VornalisEvent {
        return IbanCreationEvent{.elId = newId,
                                 .ibanTitle = iban.ibanTitle,
                                 .ibanNumber = iban.ibanNumber,
                                 .bic = iban.bic,
                                 .holderName = iban.holderName};
    };
    auto routing = routeEventAndPushThenRebuild(newId, build);
    co_return co_await std::move(routing);
}

// --- Field editions ---------------------------------------------------------------------------------

// An edition routed by the element's identifier; queued only, the caller synchronises.
#define VORNALIS_PRO_EDITION(Method, Event, Field, Type)                                                               \
    QCoro::Task<void> ProVaultOrchestrator::Method(QString id, Type value)                                             \
    {                                                                                                                  \
        auto self = shared_from_this();                                                                                \
        const DateTime date = DateTime::now();                                                                         \
        auto build = [=](const QString& inner) -> VornalisEvent {                                                      \
            return Event{.elId = inner, .Field = value, .date = date};                                                 \
        };                                                                                                             \
        routeEvent(id, build);                                                                                         \
        co_return;                                                                                                     \
    }

// Each line defines one coroutine that dates the new value and routes it to the queue of the
// element. The third argument names both the event's field and the initialiser, so it must match
// the event's declaration. The body runs during the call, so the event is queued before the task
// is awaited, and a locked vault or an unopened shared vault is reported through the task.
VORNALIS_PRO_EDITION(editInternetAccountName, InternetAccountNameEditionEvent, name, QString)
VORNALIS_PRO_EDITION(editInternetAccountLogin, InternetAccountLoginEditionEvent, login, QString)
VORNALIS_PRO_EDITION(editInternetAccountPassword, InternetAccountPasswordEditionEvent, pwd, QString)
VORNALIS_PRO_EDITION(editInternetAccountUrls, InternetAccountUrlsEditionEvent, urls, QStringList)
VORNALIS_PRO_EDITION(editInternetAccountNote, InternetAccountNoteEditionEvent, note, std::optional<QString>)
VORNALIS_PRO_EDITION(editInternetAccountTotp, InternetAccountTotpEditionEvent, totp, std::optional<TotpUrlDescriptor>)
VORNALIS_PRO_EDITION(editSecureCodeName, SecureCodeNameEditionEvent, name, QString)
VORNALIS_PRO_EDITION(editSecureCodeCode, SecureCodeCodeEditionEvent, code, QString)
VORNALIS_PRO_EDITION(editSecureCodeNote, SecureCodeNoteEditionEvent, note, std::optional<QString>)
VORNALIS_PRO_EDITION(editConnectorAccountName, ConnectorAccountNameEditionEvent, name, QString)
VORNALIS_PRO_EDITION(editConnectorAccountNote, ConnectorAccountNoteEditionEvent, note, std::optional<QString>)
VORNALIS_PRO_EDITION(editConnectorAccountData, ConnectorAccountDataEditionEvent, accountData, JsonObjectList)
#undef VORNALIS_PRO_EDITION

// Payment cards and IBANs live in the vault itself: the event is queued, never pushed here.
void ProVaultOrchestrator::editCreditCardTitle(const QString& id, const QString& cardTitle)
{
    // The identifier goes into the event untranslated, as these elements use the vault's own
    // queue. The date is taken at the moment of queuing, and the new value replaces nothing here:
    // it travels as an event of its own.
    queueWithLockCheck(CreditCardTitleEditionEvent{.elId = id, .cardTitle = cardTitle, .date = DateTime::now()});
}
void ProVaultOrchestrator::editCreditCardNumber(const QString& id, const QString& cardNumber)
{
    queueWithLockCheck(CreditCardNumberEditionEvent{.elId = id, .cardNumber = cardNumber, .date = DateTime::now()});
}
void ProVaultOrchestrator::editCreditCardNameOnCard(const QString& id, const QString& nameOnCard)
{
    queueWithLockCheck(CreditCardNameOnCardEditionEvent{.elId = id, .nameOnCard = nameOnCard, .date = DateTime::now()});
}
void ProVaultOrchestrator::editCreditCardExpiryDate(const QString& id, const DateTime& expiryDate)
{
    queueWithLockCheck(CreditCardExpiryDateEditionEvent{.elId = id, .expiryDate = expiryDate, .date = DateTime::now()});
}
void ProVaultOrchestrator::editCreditCardPostalCode(const QString& id, const QString& postalCode)
{
    queueWithLockCheck(CreditCardPostalCodeEditionEvent{.elId = id, .postalCode = postalCode, .date = DateTime::now()});
}
void ProVaultOrchestrator::editCreditCardCVV(const QString& id, const std::optional<QString>& cvv)
{
    // An absent code is queued as an absent value. The date comes before the code because
    // designated initialisers must follow the order in which the event declares its fields.
    queueWithLockCheck(CreditCardCvvEditionEvent{.elId = id, .date = DateTime::now(), .cvv = cvv});
}
void ProVaultOrchestrator::editIbanTitle(const QString& id, const QString& ibanTitle)
{
    // The IBAN edits follow the same path as the card edits: one dated event for each field,
    // queued after the lock check, with neither a push nor a rebuild asked for here.
    queueWithLockCheck(IbanTitleEditionEvent{.elId = id, .ibanTitle = ibanTitle, .date = DateTime::now()});
}
void ProVaultOrchestrator::editIbanNumber(const QString& id, const QString& ibanNumber)
{
    queueWithLockCheck(IbanNumberEditionEvent{.elId = id, .ibanNumber = ibanNumber, .date = DateTime::now()});
}
void ProVaultOrchestrator::editIbanHolderName(const QString& id, const QString& holderName)
{
    queueWithLockCheck(IbanHolderNameEditionEvent{.elId = id, .holderName = holderName, .date = DateTime::now()});
}
void ProVaultOrchestrator::editIbanBic(const QString& id, const QString& bic)
{
    queueWithLockCheck(IbanBicEditionEvent{.elId = id, .bic = bic, .date = DateTime::now()});
}

// Adds one address by queuing an edition of the whole list, then pushes and rebuilds through
// synchroniseChangesOf.
QCoro::Task<ChangeFate> ProVaultOrchestrator::addInternetAccountUrl(QString id, QString url)
{
    auto self = shared_from_this();
    const std::shared_ptr<const ProVaultStateUnlocked> state = unlockedState();
    // An empty address or a locked vault counts as nothing to do and not as an error, unlike in
    // the other changes, which throw when the vault is locked.
    if (url.isEmpty() || !state) {
        co_return ChangeFate::noChange();
    }
    // The account points into the list held by state; the shared pointer above keeps that snapshot
    // alive for as long as the account is read.
    const InternetAccountState* account = findProStateElement(state->internetAccounts, id);
    if (!account) {
        throw std::logic_error("The vault holds no internet account with this identifier");
    }
    // The state is read-only, so the list is copied before it grows. An account with two addresses
    // gives an event with three, the new one last.
    QStringList urls = account->urls;
    urls.append(url);
    // Awaited before the synchronisation so that a failure to queue comes out here and no push is
    // started for it.
    co_await editInternetAccountUrls(id, urls);
    auto sending = synchroniseChangesOf(id);
    co_return co_await std::move(sending);
}

// --- Deletions --------------------------------------------------------------------------------------

namespace {

// Plain functions, so that the pushed deletions, the queued ones and the removal of a moved source
// all build the same event.
VornalisEvent internetAccountDeletion(const QString& inner) { return InternetAccountDeletionEvent{.elId = inner}; }
VornalisEvent secureCodeDeletion(const QString& inner) { return SecureCodeDeletionEvent{.elId = inner}; }
VornalisEvent connectorAccountDeletion(const QString& inner) { return ConnectorAccountDeletionEvent{.elId = inner}; }

} // namespace

// The full identifier chooses the space, and the event then carries the inner one. The account
// disappears from the rebuilt state even when the push fails, as long as its deletion stays
// queued.
QCoro::Task<ChangeFate> ProVaultOrchestrator::deleteInternetAccount(QString id)
{
    auto self = shared_from_this();
    auto routing = routeEventAndPushThenRebuild(id, internetAccountDeletion);
    co_return co_await std::move(routing);
}

QCoro::Task<void> ProVaultOrchestrator::queueDeleteInternetAccount(QString id, bool withStateRebuild)
{
    // The lambda may capture by reference because it runs to its end inside this call. Nothing is
    // awaited either, so there is no suspension to keep the orchestrator alive through.
    rebuiltAfterQueuing([&] { routeEvent(id, internetAccountDeletion); }, withStateRebuild);
    co_return;
}

QCoro::Task<ChangeFate> ProVaultOrchestrator::deleteSecureCode(QString id)
{
    auto self = shared_from_this();
    auto routing = routeEventAndPushThenRebuild(id, secureCodeDeletion);
    co_return co_await std::move(routing);
}

QCoro::Task<void> ProVaultOrchestrator::queueDeleteSecureCode(QString id, bool withStateRebuild)
{
    // The push is left to the caller, who can queue several deletions and ask for the rebuild with
    // the last one only.
    rebuiltAfterQueuing([&] { routeEvent(id, secureCodeDeletion); }, withStateRebuild);
    co_return;
}

QCoro::Task<ChangeFate> ProVaultOrchestrator::deleteConnectorAccount(ConnectorAccountState account)
{
    auto self = shared_from_this();
    std::exception_ptr failure;
    ChangeFate fate;
    try {
        // The partner comes first: if it refuses or the call fails, the exception skips the
        // routing and the element stays in the vault, still giving access to the partner's
        // account.
        co_await deleteAtPartner(account);
        auto routing = routeEventAndPush(account.id, connectorAccountDeletion);
        fate = co_await std::move(routing);
    } catch (...) {
        failure = std::current_exception();
    }
    // Rebuilds in both cases and rethrows a refusal, so the fate returned below is that of a
    // deletion that was queued and pushed.
    rebuildThenRethrow(failure);
    co_return fate;
}

QCoro::Task<void> ProVaultOrchestrator::queueDeleteConnectorAccount(ConnectorAccountState account,
                                                                    bool withStateRebuild)
{
    // Needed here, unlike in the other queued deletions, because waiting for the partner suspends
    // the coroutine. That wait is also why rebuiltAfterQueuing, which takes a function that runs
    // at once, does not serve here.
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        co_await deleteAtPartner(account);
        // routeEvent checks the lock again, since the vault may have been locked while the partner
        // was answering.
        routeEvent(account.id, connectorAccountDeletion);
    } catch (...) {
        failure = std::current_exception();
    }
    if (withStateRebuild) {
        rebuildFullState();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> ProVaultOrchestrator::deleteAtPartner(ConnectorAccountState account)
{
    auto self = shared_from_this();
    // The lock is checked before the partner is contacted, because what is asked of it cannot be
    // undone from here.
    requireUnlocked();
    auto askingPartner = ConnectorApi::deleteAccountAndData(account.url, account.userId, account.password);
    const DeletionStatus status = co_await std::move(askingPartner);
    // Only done counts as a deletion. Any other status is thrown inside the exception, so the
    // caller can tell why the partner did not delete the account.
    if (status != DeletionStatus::done) {
        throw CannotDeleteConnectorAccountException(status);
    }
}

QCoro::Task<ChangeFate> ProVaultOrchestrator::deleteCreditCard(QString id)
{
    auto self = shared_from_this();
    // Unlike the edits of a card, its deletion is pushed and the state rebuilt at once, through
    // the same path as the credentials.
    auto build = [](const QString& inner) -> VornalisEvent { return CreditCardDeletionEvent{.elId = inner}; };
    auto routing = routeEventAndPushThenRebuild(id, build);
    co_return co_await std::move(routing);
}

QCoro::Task<ChangeFate> ProVaultOrchestrator::deleteIban(QString id)
{
    auto self = shared_from_this();
    // The IBAN is routed by its own identifier, which the builder receives back and puts into the
    // event.
    auto build = [](const QString& inner) -> VornalisEvent { return IbanDeletionEvent{.elId = inner}; };
    auto routing = routeEventAndPushThenRebuild(id, build);
    co_return co_await std::move(routing);
}

// --- Moves ------------------------------------------------------------------------------------------

VornalisEvent ProVaultOrchestrator::copyAsCreation(MovedKind kind, const QString& sourceId, const QString& newId,
                                                   const QString& parentID) const
{
    // Works on one snapshot of the state, in which the source is found by its full identifier,
    // shared or not. The new identifier and the parent must already be in the form the target
    // space uses, as they go into the event unchanged.
    const std::shared_ptr<const ProVaultStateUnlocked> state = unlockedState();
    if (!state) {
        throw VaultLockedException();
    }
    switch (kind) {
    case MovedKind::internetAccount:
        if (const InternetAccountState* account = findProStateElement(state->internetAccounts, sourceId)) {
            // The password history stays with the source.
            return internetAccountCreationEvent(account->fields(), newId, parentID, DateTime::now());
        }
        // No element matched: this leaves the switch for the exception at the end, so a move of an
        // unknown identifier queues nothing.
        break;
    case MovedKind::secureCode:
        if (const SecureCodeState* code = findProStateElement(state->secureCodes, sourceId)) {
            // The fields give the content only; the identifier and the parent are those of the
            // target.
            return secureCodeCreationEvent(code->fields(), newId, parentID);
        }
        break;
    case MovedKind::connectorAccount:
        if (const ConnectorAccountState* account = findProStateElement(state->connectorAccounts, sourceId)) {
            // The partner's user identifier becomes the login of the new element, and the note is
            // carried over, where a fresh creation starts without one.
            return ConnectorAccountCreationEvent{.elId = newId,
                                                 .name = account->name,
                                                 .url = account->url,
                                                 .login = account->userId,
                                                 .pwd = account->password,
                                                 .note = account->note,
                                                 .parentID = parentID,
                                                 .date = DateTime::now(),
                                                 .accountData = account->accountData};
        }
        break;
    }
    throw std::logic_error("The vault holds no element with this identifier");
}

// Takes the full identifier of the source, so that routeEvent finds the space being left, which is
// not the one that received the copy.
void ProVaultOrchestrator::removeMovedSource(MovedKind kind, const QString& id)
{
    switch (kind) {
    case MovedKind::internetAccount:
        routeEvent(id, internetAccountDeletion);
        return;
    case MovedKind::secureCode:
        routeEvent(id, secureCodeDeletion);
        return;
    case MovedKind::connectorAccount:
        // The copy keeps using the partner's account: only the element goes.
        routeEvent(id, connectorAccountDeletion);
        return;
    }
    // Not reached for the three kinds above; it stops a value outside them from being taken for a
    // removal that was queued.
    throw std::logic_error("unknown credential kind");
}

namespace {

// The kind is the numeric value of MovedKind: 0 gives an internet account move, 1 a secure code
// move and anything else a connector account move. The numbers must stay in step with the order of
// that enumeration.
VornalisEvent proCredentialMoveEvent(int kind, const QString& elId, const QString& parentID)
{
    const DateTime date = DateTime::now();
    switch (kind) {
    case 0:
        return InternetAccountMoveEvent{.elId = elId, .parentID = parentID, .date = date};
    case 1:
        return SecureCodeMoveEvent{.elId = elId, .parentID = parentID, .date = date};
    default:
        return ConnectorAccountMoveEvent{.elId = elId, .parentID = parentID, .date = date};
    }
}

} // namespace

// Only queues; pushing and rebuilding are the callers' part. Within one space the element keeps
// its identifier and just changes parent, while across spaces it is created anew in the target and
// deleted from the source.
void ProVaultOrchestrator::queueCredentialMove(MovedKind kind, const QString& id, const QString& newParentID)
{
    if (inOneSpace(id, newParentID)) {
        // The parent is translated here and the element by routeEvent, so both are inner
        // identifiers of the same space when the event is built.
        const QString innerParent = innerId(newParentID);
        routeEvent(id, [kind, innerParent](const QString& inner) {
            return proCredentialMoveEvent(int(kind), inner, innerParent);
        });
        return;
    }
    // Across vaults: the copy and the removal are both queued before anything is sent, so that a push
    // that fails leaves the move whole on this device, never half made.
    if (ElementIDX::isShared(newParentID)) {
        const std::shared_ptr<ProSharedVault> target = requireSharedVault(newParentID);
        // The copy is built in full before anything is queued: a locked vault or a missing source
        // throws here and leaves both queues unchanged.
        VornalisEvent copy =
            copyAsCreation(kind, id, target->nextElementID(), ElementIDX::elementIDInSharedVault(newParentID));
        // Only an element leaving the vault itself is recorded, under the identifier of the shared
        // vault that receives it; a move from one shared vault to another is not. The record must
        // be made before the event is moved into the queue below.
        if (!ElementIDX::isShared(id)) {
            m_copiesAwaited[target->id()].append(copy);
        }
        target->addPendingEvent(std::move(copy));
    } else {
        // Kept in a variable because it serves twice: in the creation event and, when the source
        // was shared, as the trace of where the credential went.
        const QString copyId = m_content->nextElementID();
        queueEvent(copyAsCreation(kind, id, copyId, newParentID));
        if (ElementIDX::isShared(id)) {
            // Found again by its identifier should the server refuse to delete the shared vault,
            // whatever is done to it until then.
            const std::int64_t emptied = requireSharedVault(id)->id();
            m_unshareCopies[emptied] = copyId;
            m_keptUnshareCopies[emptied] = copyId;
        }
    }
    // Comes last because the copy is read from the source. The removal is thus queued only once
    // the copy is.
    removeMovedSource(kind, id);
}

// Queues the move, pushes the one or two spaces concerned, then rebuilds.
QCoro::Task<ChangeFate> ProVaultOrchestrator::moveCredential(MovedKind kind, QString id, QString newParentID)
{
    auto self = shared_from_this();
    // Both checks stand outside the try block, so a refusal leaves at once and causes no rebuild.
    // The connection is required even for a move within one space.
    requireOnline();
    requireUnlocked();
    std::exception_ptr failure;
    ChangeFate fate;
    try {
        // Inside the try block, so that a failure to queue also goes through the rebuild before it
        // is rethrown.
        queueCredentialMove(kind, id, newParentID);
        auto pushing = pushMoveOf(id, newParentID);
        fate = co_await std::move(pushing);
    } catch (...) {
        failure = std::current_exception();
    }
    // A change kept despite its push's failure shows all the same.
    rebuildThenRethrow(failure);
    co_return fate;
}

void ProVaultOrchestrator::queueMoveCredential(MovedKind kind, const QString& id, const QString& newParentID,
                                               bool withStateRebuild)
{
    // The connection is required although nothing is sent here, so a move is refused offline in
    // the same way whether it is pushed at once or only queued.
    requireOnline();
    requireUnlocked();
    rebuiltAfterQueuing([&] { queueCredentialMove(kind, id, newParentID); }, withStateRebuild);
}

// The public moves only fix the kind; the checks, the queuing and the push are those of
// moveCredential.
QCoro::Task<ChangeFate> ProVaultOrchestrator::moveInternetAccount(QString id, QString newParentID)
{
    auto self = shared_from_this();
    auto moving = moveCredential(MovedKind::internetAccount, id, newParentID);
    co_return co_await std::move(moving);
}

QCoro::Task<ChangeFate> ProVaultOrchestrator::moveSecureCode(QString id, QString newParentID)
{
    auto self = shared_from_this();
    auto moving = moveCredential(MovedKind::secureCode, id, newParentID);
    co_return co_await std::move(moving);
}

// The partner is not contacted, even across spaces: the source goes by a plain deletion event and
// not through deleteConnectorAccount.
QCoro::Task<ChangeFate> ProVaultOrchestrator::moveConnectorAccount(QString id, QString newParentID)
{
    auto self = shared_from_this();
    auto moving = moveCredential(MovedKind::connectorAccount, id, newParentID);
    co_return co_await std::move(moving);
}

QCoro::Task<void> ProVaultOrchestrator::queueMoveInternetAccount(QString id, QString newParentID, bool withStateRebuild)
{
    // Everything happens during the call, with nothing awaited. A refusal, offline or locked, is
    // stored in the task and thrown when it is awaited.
    queueMoveCredential(MovedKind::internetAccount, id, newParentID, withStateRebuild);
    co_return;
}

QCoro::Task<void> ProVaultOrchestrator::queueMoveSecureCode(QString id, QString newParentID, bool withStateRebuild)
{
    queueMoveCredential(MovedKind::secureCode, id, newParentID, withStateRebuild);
    co_return;
}

QCoro::Task<void> ProVaultOrchestrator::queueMoveConnectorAccount(QString id, QString newParentID,
                                                                  bool withStateRebuild)
{
    // Unlike queueDeleteConnectorAccount, this has no partner to wait for, so it runs to its end
    // at once like the other queued moves.
    queueMoveCredential(MovedKind::connectorAccount, id, newParentID, withStateRebuild);
    co_return;
}

} // namespace vornalis
