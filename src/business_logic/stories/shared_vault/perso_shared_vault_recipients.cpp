/*
 * Runs the actions on the recipients of a personal shared vault, and answers the questions the
 * screens ask about them. Each action is packed into a VaultOperation and goes through
 * runRecipientStory(), which finds the personal vault and passes the outcome to the caller's
 * callbacks; the work itself is done by SharedVaultMethods. Inviting adds two steps around that
 * frame: a contact is picked before it, and its success callback is split by whether the contact
 * was confirmed. The queries at the end are synchronous, read the current vault at each call, and
 * answer with nothing or false when it is missing, not personal or not unlocked.
 */
#include "business_logic/stories/shared_vault/perso_shared_vault_recipients.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/shared_vault/perso_shared_vault_orchestrator.h"
#include "business_logic/business_state/shared_vault/shared_vault_methods.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/story_frame.h"

namespace vornalis {

namespace {

// Null when no vault is open or the open one is an organisation vault. The lookup by index can
// also come back empty, so callers test the result and not the reason.
std::shared_ptr<PersoVaultOrchestrator> currentPersonalVault()
{
    const std::optional<CurrentVault> current = appStateServices().currentVault();
    if (!current || current->isPro) {
        return nullptr;
    }
    return vaultListServices().personalVault(current->index);
}

using VaultOperation = std::function<QCoro::Task<void>(std::shared_ptr<PersoVaultOrchestrator>)>;

// The frame every recipients story shares, from the overlay to the success callback.
QCoro::Task<void> runRecipientStory(QString storyName, SharedVaultStoryError onError, std::function<void()> onSuccess,
                                    VaultOperation operation)
{
    // The vault is looked up inside the lambda, from the index the frame hands in, so the lookup
    // belongs to the story's run and not to the moment the story is built.
    return runCurrentVaultStory(
        std::move(storyName), false,
        [operation](std::int64_t index) { return madeOnServer(operation(requirePersonalVault(index))); },
        OnSaved(std::move(onSuccess)), familyFailuresOnly(std::move(onError)));
}

// A recipients story whose operation acts on one recipient of the shared vault holding the element.
QCoro::Task<void> runStoryOnRecipient(
    QString storyName, SharedVaultStoryError onError, std::function<void()> onSuccess,
    PersoSharedVaultRecipient recipient, QString elementId,
    std::function<QCoro::Task<void>(std::shared_ptr<PersoVaultOrchestrator>, QString, std::int64_t)> recipientOperation)
{
    const std::int64_t idx = recipient.idx;
    // Adapts the three-argument operation to the one-argument VaultOperation by binding the
    // element and the recipient's index. The lambda captures copies, so it does not depend on the
    // caller's objects.
    VaultOperation operation = [elementId, idx, recipientOperation](std::shared_ptr<PersoVaultOrchestrator> vault) {
        return recipientOperation(vault, elementId, idx);
    };
    auto story = runRecipientStory(storyName, onError, onSuccess, operation);
    co_await std::move(story);
}

// A VaultOperation returns no value, so the answer leaves through the shared flag. This is a named
// coroutine with by-value parameters because those are copied into the coroutine's frame, whereas
// the captures of a lambda coroutine live in the lambda object and end with it. If the invitation
// throws, the flag keeps its earlier value.
QCoro::Task<void> inviteAndRemember(std::shared_ptr<PersoVaultOrchestrator> vault, QString elementId,
                                    QString relationshipId, std::shared_ptr<bool> confirmed)
{
    *confirmed =
        co_await SharedVaultMethods::inviteConfirmedTrustedContactToShareVault(vault, elementId, relationshipId);
}

} // namespace

// Lists the trusted contacts that are not yet recipients of the element's shared vault. An element
// without a shared vault yields every contact; a missing or locked vault yields an empty list,
// which the add story cannot tell from having no contact left.
QList<TrustedContactCache> invitableContactList(const QString& elementId)
{
    QList<TrustedContactCache> invitable;
    const auto vault = currentPersonalVault();
    if (!vault || !vault->isUnlocked()) {
        return invitable;
    }
    const auto sharedVault = SharedVaultMethods::findSharedVault(*vault, elementId);
    for (const TrustedContactCache& contact : vault->trustedContacts()) {
        // Membership is matched by server id, so a contact without one cannot be matched and stays
        // in the list. With contacts a, b and one without an id, and b already a recipient, the
        // result is a and the one without an id.
        const bool member = sharedVault && contact.serverId
            && std::any_of(sharedVault->recipients().begin(), sharedVault->recipients().end(),
                           [&](const PersoSharedVaultRecipient& r) { return r.serverId == *contact.serverId; });
        if (!member) {
            invitable.append(contact);
        }
    }
    return invitable;
}

// Picks a contact, invites it, then reports one of several ends. No current vault or a cancelled
// pick ends without a callback; an empty contact list calls onNoContact. After the invitation, the
// outcome decides between onSuccess and onUnconfirmedContact.
QCoro::Task<void> storyPersoSharedVaultAddRecipient(
    SharedVaultStoryError onError, std::function<void()> onNoContact, std::function<void()> onUnconfirmedContact,
    std::function<void()> onSuccess,
    std::function<QCoro::Task<std::optional<QString>>(QList<TrustedContactCache>)> pickContact, QString elementId)
{
    if (!appStateServices().currentVault()) {
        co_return;
    }
    const QList<TrustedContactCache> contacts = invitableContactList(elementId);
    // An open organisation vault also ends up here, since the list is empty for it.
    if (contacts.isEmpty()) {
        onNoContact();
        co_return;
    }
    // Picking happens before the story frame starts, so the frame covers the invitation only and
    // not the time the user takes to choose.
    auto picking = pickContact(contacts);
    const std::optional<QString> picked = co_await std::move(picking);
    if (!picked) {
        co_return;
    }
    // Shared by the operation that writes it and the callback that reads it, as both outlive this
    // statement and neither can return a value to the other. It starts false, so only a confirmed
    // invitation leads to onSuccess.
    auto confirmed = std::make_shared<bool>(false);
    const QString relationshipId = *picked;
    VaultOperation invite = [elementId, relationshipId, confirmed](std::shared_ptr<PersoVaultOrchestrator> vault) {
        return inviteAndRemember(vault, elementId, relationshipId, confirmed);
    };
    // Takes the place of the success callback: an unconfirmed contact is a normal end of the
    // operation, not an exception, so it arrives here and not in onError.
    std::function<void()> done = [confirmed, onSuccess, onUnconfirmedContact]() {
        if (*confirmed) {
            onSuccess();
        } else {
            onUnconfirmedContact();
        }
    };
    auto story = runRecipientStory(QStringLiteral("storyPersoSharedVaultAddRecipient"), onError, done, invite);
    co_await std::move(story);
}

QCoro::Task<void> storyPersoSharedVaultGiveOwnership(SharedVaultStoryError onError, std::function<void()> onSuccess,
                                                     PersoSharedVaultRecipient recipient, QString elementId)
{
    return runStoryOnRecipient(QStringLiteral("storyPersoSharedVaultGiveOwnership"), onError, onSuccess, recipient,
                               elementId, SharedVaultMethods::addRecipientOwnershipOnSharedVault);
}

QCoro::Task<void> storyPersoSharedVaultRemoveOwnership(SharedVaultStoryError onError, std::function<void()> onSuccess,
                                                       PersoSharedVaultRecipient recipient, QString elementId)
{
    return runStoryOnRecipient(QStringLiteral("storyPersoSharedVaultRemoveOwnership"), onError, onSuccess, recipient,
                               elementId, SharedVaultMethods::removeRecipientOwnershipOnSharedVault);
}

// Removes somebody else through the same method that storyPersoSharedVaultLeave() uses for the
// user; only the index differs.
QCoro::Task<void> storyPersoSharedVaultExcludeRecipient(SharedVaultStoryError onError, std::function<void()> onSuccess,
                                                        PersoSharedVaultRecipient recipient, QString elementId)
{
    return runStoryOnRecipient(QStringLiteral("storyPersoSharedVaultExcludeRecipient"), onError, onSuccess, recipient,
                               elementId, SharedVaultMethods::removeRecipientFromSharedVault);
}

QCoro::Task<void> storyPersoSharedVaultLeave(std::optional<std::int64_t> myRecipientIndex,
                                             SharedVaultStoryError onError, std::function<void()> onSuccess,
                                             QString elementId)
{
    // Built by hand instead of through runStoryOnRecipient(), which needs a full recipient and a
    // definite index. Here the index may be absent and is passed on as it is.
    VaultOperation leave = [elementId, myRecipientIndex](std::shared_ptr<PersoVaultOrchestrator> vault) {
        return SharedVaultMethods::removeRecipientFromSharedVault(vault, elementId, myRecipientIndex);
    };
    auto story = runRecipientStory(QStringLiteral("storyPersoSharedVaultLeave"), onError, onSuccess, leave);
    co_await std::move(story);
}

// Accepts either the id of a shared vault or the id of an element inside one. The record is
// returned by value, so it does not follow later changes to the state; call again for the current
// one.
std::optional<SharedVaultDTO> findPersoSharedVault(const QString& elementId)
{
    const auto vault = currentPersonalVault();
    // One test below covers both cases: no personal vault, and a vault that has no unlocked state.
    const auto state = vault ? vault->unlockedState() : nullptr;
    if (!state) {
        return std::nullopt;
    }
    // An id marked as shared is reduced to its parent shared vault's id; another id is taken to be
    // the shared vault's own.
    const QString svElId = ElementIDX::isShared(elementId) ? ElementIDX::parentSharedVaultID(elementId) : elementId;
    for (const auto& [id, record] : state->sharedVaults) {
        if (id == svElId) {
            return record;
        }
    }
    // The shared vault left the state (the user was excluded, or left it meanwhile).
    return std::nullopt;
}

std::optional<std::int64_t> findMyRecipientIndex(const QString& elementId)
{
    const auto vault = currentPersonalVault();
    // The shared vault must still be in the state before its recipients are asked about. After the
    // user has left or been excluded, the answer is nothing.
    if (!vault || !findPersoSharedVault(elementId)) {
        return std::nullopt;
    }
    return SharedVaultMethods::sharedVaultMyRecipientIndex(*vault, elementId);
}

bool storyIsRecipientOwner(const QString& elementId, std::int64_t recipientIndex)
{
    const auto vault = currentPersonalVault();
    // The order matters: && stops at the first failure, so the vault is dereferenced only when it
    // exists, and ownership is asked only for a shared vault still in the state. False therefore
    // also means that the question could not be answered.
    return vault && findPersoSharedVault(elementId)
        && SharedVaultMethods::isRecipientOwner(*vault, elementId, recipientIndex);
}

} // namespace vornalis
