#pragma once
// Trusted contacts of a personal vault: invitation, acceptance, the deferred confirmation of a
// pending contact, the pull of incoming messages, revocation, renaming and the contact cache
// rebuilt from the log. A relationship lives in the vault's log; what the two vaults exchange
// through the personal server is encrypted with the relationship's key (the invitation itself
// with a password made of two one-time codes, one of which the server never sees).
//
// Every operation works on an unlocked personal vault and stops with an error when the vault is
// locked during one of its waits.
#include "business_logic/business_state/neighbours/change_fate.h"
#include "business_logic/business_state/neighbours/shared_vault_services.h"
#include "business_logic/external_models/perso_server_records.h"
#include "business_logic/external_models/trusted_contact_records.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

namespace vornalis {

class PersoVaultOrchestrator;

class TrustedContactMethods {
public:
    // A new relationship (isReinvitation false), or fresh codes for the first contact named
    // contactName (true): the code "<invitation id>-<code 1>-<code 2>" with its expiry, and what
    // became of the new contact written on this device (`fate`: always sent for a reinvitation,
    // which writes nothing). The server makes the invitation before the contact is written here;
    // when anything fails, nothing is kept on this device and the relationship made for it is
    // revoked, so that the invitation opens nothing.
    struct Invitation {
        PhysicalDataTransferDTO code;
        ChangeFate fate;
    };
    static QCoro::Task<Invitation> generateTrustedContactInvitation(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                    QString myName, QString contactName,
                                                                    bool isReinvitation);
    // What an invitation code hands to the invited vault; stores nothing.
    static QCoro::Task<TrustedContactData>
    retrieveContactDataFromPairingCode(std::shared_ptr<PersoVaultOrchestrator> vault, QString code);
    // Makes the invitation a contact of this vault under contactName, written here first. Never
    // fails on the server or the synchronisation: the contact stays pending until the server
    // confirms it (a failure to ask is reported), and the answer says what became of the change. A
    // write this device refuses keeps nothing and is thrown.
    static QCoro::Task<ChangeFate> acceptTrustedContactRelationship(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                    TrustedContactData data, QString contactName);
    // The contact's messages and, while the contact is pending, its confirmation. Answers whether
    // events were queued and a failure that did not stop the pull.
    static QCoro::Task<std::pair<bool, std::exception_ptr>>
    pullTrustedContactEvents(std::shared_ptr<PersoVaultOrchestrator> vault, QString relationshipId);
    // Rebuilds the vault's contact cache from its log (indexed events, then queued ones).
    static void refreshTrustedContactList(PersoVaultOrchestrator& vault);
    // Revokes the relationship on the server, then drops the contact here.
    static QCoro::Task<ChangeFate> revokeTrustedContact(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                        QString relationshipId);
    // Renames the contact here only; the other side is not told.
    static QCoro::Task<ChangeFate> editTrustedContact(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                      QString relationshipId, QString newName);
    // Encrypts the message with the relationship's key and hands it to the server; no copy is kept.
    static QCoro::Task<void> sendMessageToTrustedContact(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                         QString relationshipId, TrustedContactMessage message);

    // Writes the contact changes queued in the vault, then synchronises them: what became of them
    // (sent, or kept here and why not sent); a refused write takes them back and is thrown. The
    // contact cache follows what the vault then holds.
    static QCoro::Task<ChangeFate> keepingContactChange(std::shared_ptr<PersoVaultOrchestrator> vault);

    // The vault's identity on the server for these routes.
    struct VaultCredentials {
        QString vaultId;
        QString vaultAuthCode;
        std::int64_t deviceIndex = -1;
    };
    // Throws (a plain error) when the vault has no content or no sync id.
    static VaultCredentials vaultCredentials(const PersoVaultOrchestrator& vault);
    // The first cached contact with that relationship; throws when there is none.
    static const TrustedContactCache& contactOf(const PersoVaultOrchestrator& vault, const QString& relationshipId);

private:
    // `data` encrypted with two new one-time codes and handed to the server as an invitation.
    static QCoro::Task<PhysicalDataTransferDTO> depositInvitation(VaultCredentials credentials,
                                                                  TrustedContactData data);
    // Revokes a relationship no contact of this device holds; a failure is only reported.
    static QCoro::Task<void> withdrawRelationship(VaultCredentials credentials, QString relationshipId);
};

} // namespace vornalis
