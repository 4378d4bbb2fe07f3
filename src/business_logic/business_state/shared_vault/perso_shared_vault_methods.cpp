// What the members of a personal shared vault do to its membership: invite a trusted contact,
// remove a member (or oneself), remove everybody.
#include "business_logic/business_state/shared_vault/perso_shared_vault_orchestrator.h"

#include "business_logic/business_state/perso_vault/server_events.h"
#include "business_logic/external_models/trusted_contact_records.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/helpers/json.h"
#include "business_logic/services/service_locator.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace vornalis {

namespace {

VornalisApi& membershipApi() { return ServiceLocator::instance().requireVornalisApi(); }

// Takes a change that was never sent (the pass lock is held) back out of the queue and the copy:
// no member is listed who was never given the key, and no change said as failed is sent later.
QCoro::Task<void> takeBackUnsent(std::shared_ptr<PersoSharedVaultOrchestrator> vault,
                                 std::shared_ptr<RawPersoSharedVaultContent> content, VornalisEvent event,
                                 QString context)
{
    // Removed from the content the caller captured before suspending, which is the one the event
    // was queued in.
    content->eventQueue.removeOne(event);
    vault->refreshVaultRecipientList();
    // A failed write is reported and not thrown, so that the caller can still rethrow the failure
    // that led here.
    std::exception_ptr writeFailure;
    try {
        co_await vault->persistSharedVault();
    } catch (...) {
        writeFailure = std::current_exception();
    }
    if (writeFailure) {
        reportExceptionInBackground(writeFailure, context);
    }
}

} // namespace

// Removal events are not looked at, so an index stays taken after its member has left: additions
// 1, 2 and 3 give 4 even if 3 was removed. A reused index would make an old removal event
// ambiguous. With no additions the result is 1.
std::int64_t PersoSharedVaultOrchestrator::nextRecipientIndex() const
{
    std::int64_t highest = 0;
    for (const VornalisEvent& event : allSharedVaultEvents()) {
        if (const auto* added = event.as<SharedVaultRecipientAdditionEvent>()) {
            highest = std::max(highest, added->idx);
        }
    }
    return highest + 1;
}

// Queues the addition, sends the contact the vault's secret, uploads the stored events for them,
// and then synchronises to push the addition itself. The order matters: a failure before the last
// step still finds the event in the queue.
QCoro::Task<void> PersoSharedVaultOrchestrator::inviteTrustedContactToShareVaultWithSync(QString relationshipId,
                                                                                         QString contactServerVaultId,
                                                                                         QString contactName,
                                                                                         QString relationshipSecretKey)
{
    auto self = shared_from_this();
    // Held from the queued recipient event to the pass that pushes it: no other pass can send the
    // event before the contact was given the key, so a failure can still take it back.
    auto guard = co_await m_passMutex.lock();
    // Checked once the lock is held, because the vault may have changed while this call was
    // waiting for it.
    requireContent();
    const auto content = m_content;
    const VornalisEvent added = SharedVaultRecipientAdditionEvent{
        .idx = nextRecipientIndex(), .serverId = contactServerVaultId, .name = contactName};
    addEvent(added);
    std::exception_ptr failure;
    try {
        // Written locally before anything goes to the network, so a failed write stops the
        // invitation before the secret is sent.
        co_await persistSharedVault();
        // Carries the vault's secret key, so it is encrypted with the key of this relationship
        // before it is handed to the server.
        const TrustedContactMessage message =
            SharedVaultMessage{.serverSharedVaultID = m_serverId, .sharedVaultSecret = m_secretKey};
        const QString encryptedMessage = VornalisCryptographyV2::encryptWithSecretKey(
            json::dumpString(message.toJson()), QByteArray::fromBase64(relationshipSecretKey.toLatin1()));
        co_await membershipApi().sendMessageToTrustedContact(m_syncID, m_syncAuthCode, m_currentDeviceIndex,
                                                             relationshipId, encryptedMessage);
        // The newcomer reads the log from the start: the stored events, encrypted anew.
        std::vector<std::pair<std::int64_t, VornalisEvent>> stored(content->eventList.begin(),
                                                                   content->eventList.end());
        auto encryption = encryptUpload({}, std::move(stored), QByteArray::fromBase64(m_secretKey.toLatin1()));
        const EncryptedUpload allEvents = co_await std::move(encryption);
        // The new addition is still in the queue and not among these events; the synchronisation
        // at the end sends it.
        co_await membershipApi().inviteContactToSharedVault(m_syncID, m_syncAuthCode, m_currentDeviceIndex, m_serverId,
                                                            relationshipId, allEvents.missingEvents);
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the exception is kept and the
        // awaited clean-up runs after the block.
        failure = std::current_exception();
    }
    if (failure) {
        co_await takeBackUnsent(self, content, added, QStringLiteral("inviteTrustedContactToShareVaultWithSync"));
        std::rethrow_exception(failure);
    }
    // Outside the try block: the contact has the key and the invitation by now, so a failure here
    // reaches the caller without the addition being taken back by this method.
    co_await synchronizeUnderLock();
}

// Members may remove themselves; removing somebody else takes the owner. The removal event is
// pushed first, and if that throws, the server is not asked to withdraw the access.
QCoro::Task<void> PersoSharedVaultOrchestrator::removeRecipientWithSync(std::int64_t idx)
{
    auto self = shared_from_this();
    if (idx != m_myRecipientIndex && !isOwner()) {
        throw std::runtime_error("You must be owner to remove a recipient.");
    }
    // Declared outside the block to outlive the pass lock, which is released before the server
    // call. The event names the member by index, the server call by vault ID.
    QString recipientVaultId;
    {
        auto guard = co_await m_passMutex.lock();
        requireContent();
        const auto member = std::find_if(m_recipients.cbegin(), m_recipients.cend(),
                                         [&](const PersoSharedVaultRecipient& r) { return r.idx == idx; });
        if (member == m_recipients.cend()) {
            throw std::logic_error("No member of the shared vault has this recipient index");
        }
        // Copied before the push, which can refresh m_recipients and leave the iterator dangling.
        recipientVaultId = member->serverId;
        // Pushed while the remover still has access.
        co_await pushUnderLock(SharedVaultRecipientRemovalEvent{.idx = idx});
    }
    co_await membershipApi().removeRecipientFromSharedVault(m_syncID, m_syncAuthCode, m_currentDeviceIndex, m_serverId,
                                                            recipientVaultId);
}

// The entry for callers that do not hold the pass lock; code that already holds it calls
// pushUnderLock instead.
QCoro::Task<void> PersoSharedVaultOrchestrator::pushEventWithSync(VornalisEvent event)
{
    auto self = shared_from_this();
    auto guard = co_await m_passMutex.lock();
    co_await pushUnderLock(std::move(event));
}

// The caller must hold m_passMutex until this returns. That is what makes an event still in the
// queue proof that it was not sent.
QCoro::Task<void> PersoSharedVaultOrchestrator::pushUnderLock(VornalisEvent event)
{
    auto self = shared_from_this();
    requireContent();
    const auto content = m_content;
    addEvent(event);
    std::exception_ptr failure;
    try {
        co_await synchronizeUnderLock();
    } catch (...) {
        failure = std::current_exception();
    }
    // Still queued (the pass lock is held): it was never sent.
    if (!failure || !content->eventQueue.contains(event)) {
        co_return;
    }
    co_await takeBackUnsent(self, content, event, QStringLiteral("PersoSharedVaultOrchestrator.pushUnderLock"));
    std::rethrow_exception(failure);
}

// Works through server calls alone: it queues no removal events and does not take the pass lock.
QCoro::Task<void> PersoSharedVaultOrchestrator::removeAllRecipients()
{
    auto self = shared_from_this();
    if (!isOwner()) {
        throw std::runtime_error("You must be owner to revoke recipients from a vault.");
    }
    // A copy, because m_recipients may change while the calls below are suspended.
    const QList<PersoSharedVaultRecipient> members = m_recipients;
    for (const PersoSharedVaultRecipient& member : members) {
        if (member.serverId != m_syncID) {
            co_await membershipApi().removeRecipientFromSharedVault(m_syncID, m_syncAuthCode, m_currentDeviceIndex,
                                                                    m_serverId, member.serverId);
        }
    }
    // The caller's own membership goes last: for members A, self and C the order is A, C, self. An
    // exception in the first loop leaves this one unreached, so the owner is still a member and
    // can try again.
    for (const PersoSharedVaultRecipient& member : members) {
        if (member.serverId == m_syncID) {
            co_await membershipApi().removeRecipientFromSharedVault(m_syncID, m_syncAuthCode, m_currentDeviceIndex,
                                                                    m_serverId, member.serverId);
        }
    }
}

} // namespace vornalis
