/*
 * Runs the life of a trusted contact, from invitation and pairing code to acceptance, renaming and
 * revocation, and carries the encrypted messages in both directions. The vault's events are the
 * record; m_trustedContacts is a cache that refreshTrustedContactList rebuilds by replaying them.
 * A new invitation, an acceptance, a renaming and a revocation each add events and then go through
 * keepingContactChange. The vault can be locked during any wait, so methods that add an event
 * after a server call first check that the content is still the one they began with.
 */
#include "business_logic/business_state/trusted_contact/trusted_contact_methods.h"

#include "business_logic/business_state/neighbours/secure_random_string.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/trusted_contact/contact_message_quarantine.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/json.h"
#include "business_logic/services/service_locator.h"

#include <QStringList>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace vornalis {

namespace {

const QString kPullContext = QStringLiteral("TrustedContactMethods._pullTrustedContactEvents");

VornalisApi& contactApi() { return ServiceLocator::instance().requireVornalisApi(); }

// The event a contact's message queues in the receiving vault.
VornalisEvent eventForMessage(PersoVaultOrchestrator& vault, const QString& relationshipId,
                              const TrustedContactMessage& message)
{
    // The handlers are matched to the message kinds by position. Three of them take no argument,
    // so swapping those would still compile but queue the wrong event.
    return message.when(
        [&](const QString& serverId, const QString& secret) -> VornalisEvent {
            // The shared vault becomes an element of this vault and gets an id of its own here;
            // the other events carry the relationship id instead.
            return SharedVaultCreationEvent{vault.nextElementID(), serverId, secret};
        },
        [&]() -> VornalisEvent { return ContactDataBackup{relationshipId}; },
        [&]() -> VornalisEvent { return ContactDataBackupCancellation{relationshipId}; },
        [&](const QString& key) -> VornalisEvent {
            return ContactPasswordBackup{relationshipId, key};
        },
        [&]() -> VornalisEvent { return ContactPasswordBackupCancellation{relationshipId}; });
}

QString nowIso() { return DateTime::now().toIso8601String(); }

} // namespace

// Copies the values out of the content, so that callers can go on using them after a wait without
// following a pointer that may be gone.
TrustedContactMethods::VaultCredentials TrustedContactMethods::vaultCredentials(const PersoVaultOrchestrator& vault)
{
    const RawPersoVaultContent* content = vault.content();
    // A locked vault ends in the same exception as an unregistered one; callers that want
    // VaultLockedException test the content themselves beforehand.
    if (!content || !content->metadata.syncID || content->metadata.syncID->isEmpty()) {
        throw std::runtime_error("The vault is not registered on the server");
    }
    return VaultCredentials{*content->metadata.syncID, content->metadata.syncAuthCode,
                            content->metadata.currentDeviceIndex};
}

// The reference points into m_trustedContacts, which refreshTrustedContactList clears and refills.
// Use it before the next wait, or copy the contact as pullTrustedContactEvents does.
const TrustedContactCache& TrustedContactMethods::contactOf(const PersoVaultOrchestrator& vault,
                                                            const QString& relationshipId)
{
    for (const TrustedContactCache& contact : vault.m_trustedContacts) {
        if (contact.contactRelationshipId == relationshipId) {
            return contact;
        }
    }
    throw std::runtime_error("No trusted contact with this relationship");
}

QCoro::Task<PhysicalDataTransferDTO> TrustedContactMethods::depositInvitation(VaultCredentials credentials,
                                                                              TrustedContactData data)
{
    // The password is both codes joined: "ab" and "cd" give "abcd". Only the first code goes to
    // the server with the encrypted data, so the server does not receive the whole password.
    const QString code1 = generateSecureRandomString(8);
    const QString code2 = generateSecureRandomString(8);
    const QString encrypted =
        co_await VornalisCryptographyV2::encryptWithPassword(json::dumpString(data.toJson()), code1 + code2, false);
    const TrustedContactInvitationResponse response = co_await contactApi().generateContactInvitation(
        credentials.vaultId, credentials.vaultAuthCode, credentials.deviceIndex, encrypted, code1,
        data.contactRelationshipID);
    // Id, first code, second code: the same order in which retrieveContactDataFromPairingCode
    // reads the three parts.
    co_return PhysicalDataTransferDTO(response.invitationId, code1, code2, response.expirationDate);
}

// Makes a pairing code for a new contact, or fresh codes for one already held. myName is what the
// other side receives, while contactName is the name in this vault and, for a reinvitation, the
// key by which the contact is found.
QCoro::Task<TrustedContactMethods::Invitation>
TrustedContactMethods::generateTrustedContactInvitation(std::shared_ptr<PersoVaultOrchestrator> vault, QString myName,
                                                        QString contactName, bool isReinvitation)
{
    auto content = vault->m_content;
    if (!content) {
        throw VaultLockedException(QStringLiteral("The vault is locked"));
    }
    // Has to come before vaultCredentials, which throws for a vault without a server id.
    co_await vault->ensureVaultServerRegistration(content);
    vault->requireSameContent(content);
    const VaultCredentials credentials = vaultCredentials(*vault);

    if (isReinvitation) {
        const TrustedContactCache* found = nullptr;
        for (const TrustedContactCache& contact : vault->m_trustedContacts) {
            // The first contact with this name is taken.
            if (contact.name == contactName) {
                found = &contact;
                break;
            }
        }
        if (!found) {
            throw std::runtime_error("No trusted contact with this name");
        }
        // The same key and relationship id go out again, so the contact held here stays valid and
        // messages under that key can still be read.
        const TrustedContactData data{found->contactSecretKey, myName, found->contactRelationshipId, std::nullopt};
        // Fresh codes for a contact this device holds already: nothing changes here.
        auto depositing = depositInvitation(credentials, data);
        // Its fate keeps the default value, since no event is added and nothing is synchronised.
        Invitation invitation;
        invitation.code = co_await std::move(depositing);
        co_return invitation;
    }

    // From here on the server holds a relationship, which is why a failure in the steps below ends
    // in withdrawRelationship.
    const QString relationshipId = co_await contactApi().createTrustedContactRelationship(
        credentials.vaultId, credentials.vaultAuthCode, credentials.deviceIndex);
    // Kept as base64 text because the event and the invitation carry strings; it is decoded again
    // wherever it encrypts or decrypts.
    const QString secretKey = QString::fromLatin1(VornalisCryptographyV2::generateSecretKeyForEncryption().toBase64());
    // The code is asked for before the contact is written: a contact on this device always has an
    // invitation to show, and a failure anywhere leaves no contact behind, so that trying again
    // makes one contact, not a second one beside a pending copy.
    std::exception_ptr failure;
    Invitation invitation;
    try {
        // Stops before an invitation is deposited for a vault that was locked while the
        // relationship was being created.
        vault->requireSameContent(content);
        auto depositing =
            depositInvitation(credentials, TrustedContactData{secretKey, myName, relationshipId, std::nullopt});
        invitation.code = co_await std::move(depositing);
        // Depositing waits as well, so the check is repeated right before the event is added.
        vault->requireSameContent(content);
        vault->addEvent(TrustedContactAdditionEvent{relationshipId, contactName, secretKey});
        // A refused write throws out of here too, and the relationship is then withdrawn like
        // after any other failure.
        invitation.fate = co_await keepingContactChange(vault);
    } catch (...) {
        // Only stored here: C++ does not allow co_await inside a catch block, and withdrawing
        // needs one.
        failure = std::current_exception();
    }
    if (failure) {
        // Withdrawing reports its own server errors instead of throwing them, so the caller sees
        // the failure that came first.
        co_await withdrawRelationship(credentials, relationshipId);
        std::rethrow_exception(failure);
    }
    co_return invitation;
}

// Takes its arguments by value, so the coroutine frame owns them for as long as the request runs.
QCoro::Task<void> TrustedContactMethods::withdrawRelationship(VaultCredentials credentials, QString relationshipId)
{
    // Nobody can join a revoked relationship: an invitation the server made for it, its answer lost,
    // opens nothing. When the server cannot be reached now, the relationship stays unused there.
    try {
        co_await contactApi().revokeContactRelationship(relationshipId, credentials.vaultId, credentials.vaultAuthCode,
                                                        credentials.deviceIndex);
    } catch (...) {
        reportExceptionInBackground(std::current_exception(),
                                    QStringLiteral("TrustedContactMethods.generateTrustedContactInvitation"));
    }
}

// Turns a pairing code into the inviter's contact data. Nothing is written to the vault; the
// caller passes the result to acceptTrustedContactRelationship with a name of its own choice.
QCoro::Task<TrustedContactData>
TrustedContactMethods::retrieveContactDataFromPairingCode(std::shared_ptr<PersoVaultOrchestrator> vault, QString code)
{
    const RawPersoVaultContent* content = vault->content();
    // Tested ahead of vaultCredentials, so that an unregistered vault gives this specific
    // exception rather than a plain runtime_error.
    if (!content || !content->metadata.syncID || content->metadata.syncID->isEmpty()) {
        throw MissingVaultSyncIdException();
    }
    const QStringList parts = code.trimmed().split(QLatin1Char('-'));
    // "id-ab-cd" gives the three parts, "id--cd" fails on its empty middle, and parts after the
    // third are ignored.
    if (parts.size() < 3 || parts[0].isEmpty() || parts[1].isEmpty() || parts[2].isEmpty()) {
        throw std::invalid_argument("An invitation code has three parts separated by \"-\"");
    }
    const VaultCredentials credentials = vaultCredentials(*vault);
    // Only the id and the first code are sent. The third part stays on this device and goes into
    // the password alone.
    const QString encrypted = co_await contactApi().getContactInvitationData(
        credentials.vaultId, credentials.vaultAuthCode, credentials.deviceIndex, parts[0], parts[1]);
    // The codes are joined in the order depositInvitation used; the other way round the password
    // would not match.
    const DecryptionResult clear = co_await VornalisCryptographyV2::decryptWithPassword(encrypted, parts[1] + parts[2]);
    if (!clear.authenticationSuccess || !clear.value) {
        throw DecryptionException();
    }
    // Decrypted text is still checked for being a JSON object before its fields are read.
    co_return TrustedContactData::fromJson(json::requireObject(json::parse(*clear.value), "TrustedContactData"));
}

QCoro::Task<ChangeFate>
TrustedContactMethods::acceptTrustedContactRelationship(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                        TrustedContactData data, QString contactName)
{
    auto content = vault->m_content;
    if (!content) {
        throw VaultLockedException(QStringLiteral("The vault is locked"));
    }
    // Added before the server is asked, so the contact is kept even when the confirmation below
    // cannot be had. It must also precede the confirmation event, which the replay ignores for a
    // contact it has not met yet.
    vault->addEvent(TrustedContactAdditionEvent{data.contactRelationshipID, contactName, data.secretKey});
    try {
        // Inside the try on purpose: missing credentials also leave the contact pending instead of
        // losing it.
        const VaultCredentials credentials = vaultCredentials(*vault);
        const QString contactVaultId = co_await contactApi().getContactVaultId(
            data.contactRelationshipID, credentials.vaultId, credentials.vaultAuthCode, credentials.deviceIndex);
        vault->requireSameContent(content);
        // Gives the contact its serverId at the next rebuild; without it, pullTrustedContactEvents
        // asks for the id again.
        vault->addEvent(TrustedContactConfirmationEvent{data.contactRelationshipID, contactVaultId});
    } catch (const VaultLockedException&) {
        // A lock is not a pending contact: the caller has to learn of it, as the content the
        // events were meant for is gone.
        throw;
    } catch (...) {
        // The contact stays pending: a later synchronisation asks the server again.
        reportExceptionInBackground(std::current_exception(),
                                    QStringLiteral("TrustedContactMethods.acceptTrustedContactRelationship"));
    }
    co_return co_await keepingContactChange(vault);
}

// Synchronises the queued events and then rebuilds the contact list, whether or not that worked.
// The exception is stored and thrown again afterwards, so that a failed write also leaves the list
// in step with the events.
QCoro::Task<ChangeFate> TrustedContactMethods::keepingContactChange(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    std::exception_ptr failure;
    ChangeFate fate;
    try {
        fate = co_await vault->synchroniseChanges(false);
    } catch (...) {
        failure = std::current_exception();
    }
    // Written, or taken back with a refused write: the cache shows what the vault holds.
    if (vault->m_content) {
        refreshTrustedContactList(*vault);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return fate;
}

// Fetches a contact's messages and turns them into events. The first value tells whether events or
// messages changed something; the second holds a failure to show, such as a revocation, an
// undecryptable message or a VornalisException from the server calls. A lock is thrown instead.
// The contact list is not rebuilt here.
QCoro::Task<std::pair<bool, std::exception_ptr>>
TrustedContactMethods::pullTrustedContactEvents(std::shared_ptr<PersoVaultOrchestrator> vault, QString relationshipId)
{
    using Outcome = std::pair<bool, std::exception_ptr>;
    auto content = vault->m_content;
    const VaultCredentials credentials = vaultCredentials(*vault);
    // A copy, not a reference: the list may be rebuilt during the waits below, and the key and
    // name are needed after them.
    const TrustedContactCache contact = contactOf(*vault, relationshipId);
    bool changed = false;

    QStringList messages;
    std::exception_ptr failure;
    try {
        // No server id means the contact was still pending at the last replay, so the server is
        // asked again.
        if (!contact.serverId) {
            const QString contactVaultId = co_await contactApi().getContactVaultId(
                relationshipId, credentials.vaultId, credentials.vaultAuthCode, credentials.deviceIndex);
            vault->requireSameContent(content);
            vault->addEvent(TrustedContactConfirmationEvent{relationshipId, contactVaultId});
            changed = true;
        }
        // Fetching does not remove the messages; that takes the separate cleanup call at the end.
        messages = co_await contactApi().getContactMessages(relationshipId, credentials.vaultId,
                                                            credentials.vaultAuthCode, credentials.deviceIndex);
        vault->requireSameContent(content);
    } catch (const RevokedContactException&) {
        // Stored for after the handler, because cleaning up needs a co_await.
        failure = std::current_exception();
    } catch (const PendingInvitationException&) {
        // The other side has not joined yet. That is ordinary waiting, so no failure is returned.
        co_return Outcome{changed, nullptr};
    } catch (const VaultLockedException&) {
        // Handlers are tried from top to bottom, so the specific ones have to stay above the one
        // for VornalisException.
        throw;
    } catch (const VornalisException&) {
        reportExceptionInBackground(std::current_exception(),
                                    QStringLiteral("TrustedContactMethods._pullTrustedContactsEvents"));
        // The flag can be true already when the confirmation succeeded and only fetching the
        // messages failed.
        co_return Outcome{changed, std::current_exception()};
    }
    if (failure) {
        // When this throws, no drop event is added and the contact stays in the vault.
        co_await contactApi().cleanupContactRelationship(relationshipId, credentials.vaultId, credentials.vaultAuthCode,
                                                         credentials.deviceIndex);
        vault->requireSameContent(content);
        // Only queued here; the true in the result tells the caller that the vault has changed.
        vault->addEvent(TrustedContactDropEvent{relationshipId});
        co_return Outcome{true, failure};
    }

    const QByteArray key = QByteArray::fromBase64(contact.contactSecretKey.toLatin1());
    std::exception_ptr decryptionFailure;
    QList<QuarantinedContactMessage> quarantined;
    // Each message ends either as an event or in the quarantine list, and one that fails does not
    // stop those after it.
    for (const QString& encrypted : messages) {
        std::optional<QString> clearText;
        try {
            const DecryptionResult result = VornalisCryptographyV2::decryptWithSecretKey(encrypted, key);
            if (result.authenticationSuccess && result.value) {
                clearText = result.value;
            }
        } catch (const std::exception&) {
            // A text in no format we know, or a malformed one, is as undecodable as a forged one:
            // kept, not fatal to every later synchronisation.
        }
        if (!clearText) {
            // Every failing message builds the same exception for this contact, so overwriting the
            // earlier one loses nothing.
            decryptionFailure = std::make_exception_ptr(ContactMessageDecryptionException(contact.name));
            // The text is kept as received, never in clear, so it can be tried again later with
            // the key.
            quarantined.append({relationshipId, QStringLiteral("decryption"), nowIso(), encrypted});
            continue;
        }
        try {
            const TrustedContactMessage message =
                TrustedContactMessage::fromJson(json::requireObject(json::parse(*clearText), "TrustedContactMessage"));
            // Parsing and building the event both come before addEvent, so a message that fails in
            // either leaves no event behind.
            vault->addEvent(eventForMessage(*vault, relationshipId, message));
        } catch (...) {
            reportExceptionInBackground(std::current_exception(), kPullContext);
            // This case is reported in the background but not returned as a failure, unlike one
            // that does not decrypt.
            quarantined.append({relationshipId, QStringLiteral("unreadable"), nowIso(), encrypted});
        }
    }
    // Counts even when all of the messages went to quarantine, so the vault is written in that
    // case too.
    if (!messages.isEmpty()) {
        changed = true;
    }
    if (changed) {
        // The server keeps the messages until they are on disk; a refused write must not leave
        // their events queued in memory, or the next pull would add them a second time.
        co_await vault->persist(true);
        // Throwing here skips the cleanup below, so the messages remain on the server.
        vault->requireSameContent(content);
    }
    // Kept on disk before the server forgets them; when that fails the server keeps them.
    co_await contact_message_quarantine::keep(vault->vaultIndex(), quarantined);
    co_await contactApi().cleanUpContactMessages(relationshipId, credentials.vaultId, credentials.vaultAuthCode,
                                                 credentials.deviceIndex);
    // With one good and one forged message, the event is on disk, the forged text is in
    // quarantine, and the result is true with the decryption failure.
    co_return Outcome{changed, decryptionFailure};
}

// Empties the list and replays all vault events in order, so a later event overrides an earlier
// one. Pointers and references into the old list are invalid afterwards.
void TrustedContactMethods::refreshTrustedContactList(PersoVaultOrchestrator& vault)
{
    std::vector<TrustedContactCache>& contacts = vault.m_trustedContacts;
    contacts.clear();
    // The pointer is good only until the list next grows or shrinks, so each branch uses it at
    // once.
    auto firstWith = [&contacts](const QString& id) -> TrustedContactCache* {
        for (TrustedContactCache& contact : contacts) {
            if (contact.contactRelationshipId == id) {
                return &contact;
            }
        }
        return nullptr;
    };
    // Throws for an unknown id, so that the handler in the loop reports the event instead of
    // skipping it silently.
    auto requireWith = [&firstWith](const QString& id) -> TrustedContactCache& {
        TrustedContactCache* contact = firstWith(id);
        if (!contact) {
            throw std::runtime_error("no trusted contact for this event");
        }
        return *contact;
    };
    for (const VornalisEvent& event : vault.allVaultEvents()) {
        // The try stands inside the loop: an event that cannot be applied is reported and the
        // replay goes on with the next one.
        try {
            if (const auto* e = event.as<TrustedContactAdditionEvent>()) {
                // A new contact starts without a server id and with both backup flags off; later
                // events fill these in.
                contacts.push_back(
                    TrustedContactCache{e->contactRelationshipID, e->name, e->secretKey, std::nullopt, false, false});
            } else if (const auto* e = event.as<TrustedContactConfirmationEvent>()) {
                // A confirmation for a contact not in the list is passed over without a report,
                // unlike the events that use requireWith.
                if (TrustedContactCache* contact = firstWith(e->contactRelationshipID)) {
                    contact->serverId = e->serverId;
                }
            } else if (const auto* e = event.as<TrustedContactNameEditionEvent>()) {
                requireWith(e->contactRelationshipID).name = e->name;
            } else if (const auto* e = event.as<TrustedContactDropEvent>()) {
                // Removes all entries with this id. Later events that still name the contact then
                // fail in requireWith and are reported.
                std::erase_if(contacts, [&e](const TrustedContactCache& c) {
                    return c.contactRelationshipId == e->contactRelationshipID;
                });
            } else if (const auto* e = event.as<MyDataBackup>()) {
                // The last event decides: a backup followed by its cancellation leaves the flag
                // false, and a new backup sets it again.
                requireWith(e->contactRelationshipID).hasDataBackup = true;
            } else if (const auto* e = event.as<MyDataBackupCancellation>()) {
                requireWith(e->contactRelationshipID).hasDataBackup = false;
            } else if (const auto* e = event.as<MyPasswordBackup>()) {
                requireWith(e->contactRelationshipID).hasPasswordBackup = true;
            } else if (const auto* e = event.as<MyPasswordBackupCancellation>()) {
                requireWith(e->contactRelationshipID).hasPasswordBackup = false;
            } else if (const auto* e = event.as<ContactDataBackup>()) {
                // The list has no field for backups the contact left here, so this and the three
                // branches below only check that the contact exists.
                requireWith(e->contactRelationshipID);
            } else if (const auto* e = event.as<ContactDataBackupCancellation>()) {
                requireWith(e->contactRelationshipID);
            } else if (const auto* e = event.as<ContactPasswordBackup>()) {
                requireWith(e->contactRelationshipID);
            } else if (const auto* e = event.as<ContactPasswordBackupCancellation>()) {
                requireWith(e->contactRelationshipID);
            }
        } catch (const std::exception& error) {
            // Wrapped in a new exception so that the report says which step failed as well as why.
            reportExceptionInBackground(
                std::make_exception_ptr(std::runtime_error(
                    (QStringLiteral("Contact event parsing failed - ") + QString::fromUtf8(error.what()))
                        .toStdString())),
                QStringLiteral("TrustedContactMethods._refreshTrustedContactList.handleTrustedContactEvents"));
        }
    }
}

QCoro::Task<ChangeFate> TrustedContactMethods::revokeTrustedContact(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                    QString relationshipId)
{
    auto content = vault->m_content;
    // Also the guard against a locked vault: it throws when there is no content.
    const VaultCredentials credentials = vaultCredentials(*vault);
    // The server goes first: when it refuses or cannot be reached, the contact stays in the vault
    // and revoking can be tried again.
    co_await contactApi().revokeContactRelationship(relationshipId, credentials.vaultId, credentials.vaultAuthCode,
                                                    credentials.deviceIndex);
    vault->requireSameContent(content);
    vault->addEvent(TrustedContactDropEvent{relationshipId});
    co_return co_await keepingContactChange(vault);
}

QCoro::Task<ChangeFate> TrustedContactMethods::editTrustedContact(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                  QString relationshipId, QString newName)
{
    if (!vault->m_content) {
        throw VaultLockedException(QStringLiteral("The vault is locked"));
    }
    // The name belongs to this vault alone, so neither the server's relationship nor the contact
    // is told.
    vault->addEvent(TrustedContactNameEditionEvent{relationshipId, newName});
    co_return co_await keepingContactChange(vault);
}

// Encrypts one message with the contact's key and posts it. It adds no event: callers record their
// own once this has returned, so a failed sending leaves no trace in the vault.
QCoro::Task<void> TrustedContactMethods::sendMessageToTrustedContact(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                     QString relationshipId,
                                                                     TrustedContactMessage message)
{
    const VaultCredentials credentials = vaultCredentials(*vault);
    // The reference is used up before the co_await below, so a rebuild of the list during the
    // request does no harm.
    const TrustedContactCache& contact = contactOf(*vault, relationshipId);
    const QString encrypted = VornalisCryptographyV2::encryptWithSecretKey(
        json::dumpString(message.toJson()), QByteArray::fromBase64(contact.contactSecretKey.toLatin1()));
    co_await contactApi().sendMessageToTrustedContact(credentials.vaultId, credentials.vaultAuthCode,
                                                      credentials.deviceIndex, relationshipId, encrypted);
}

} // namespace vornalis
