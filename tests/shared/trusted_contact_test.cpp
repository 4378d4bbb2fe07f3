// Trusted contacts between two users over the fake personal server: invitation, acceptance, the
// deferred confirmation, messages both ways, renaming, revocation, and the invitation code's
// failures.
#include "shared/trusted_contact_fixture.h"

#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "support/refused_writes.h"

#include <cerrno>

namespace vornalis::test {

TEST_F(TrustedContactTest, ContactPairExchangesMessagesAndRevocationReachesTheOtherSide)
{
    a = userVault(deviceA, 1);
    b = userVault(deviceB, 2);
    onDevice(deviceA);
    const PhysicalDataTransferDTO code = invite(a, QStringLiteral("Alice"), QStringLiteral("Bob"));
    ASSERT_EQ(code.physicalTransferCodes.split('-').size(), 3);
    ASSERT_EQ(a->trustedContacts().size(), 1u);
    EXPECT_EQ(a->trustedContacts()[0].name, "Bob");
    EXPECT_FALSE(a->trustedContacts()[0].serverId); // pending until B accepts

    // A pull while the invitation is open changes nothing and reports nothing.
    NonFatalErrors errors = fullSync(a);
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(a->trustedContacts()[0].serverId);
    EXPECT_TRUE(reporter->reports.empty());

    onDevice(deviceB);
    const TrustedContactData data =
        test::await(TrustedContactMethods::retrieveContactDataFromPairingCode(b, code.physicalTransferCodes));
    EXPECT_EQ(data.name, "Alice");
    EXPECT_EQ(data.secretKey, a->trustedContacts()[0].contactSecretKey);
    test::await(TrustedContactMethods::acceptTrustedContactRelationship(b, data, QStringLiteral("Alice")));
    relationshipId = data.contactRelationshipID;
    ASSERT_EQ(b->trustedContacts().size(), 1u);
    EXPECT_EQ(b->trustedContacts()[0].serverId, syncIdOf(*a));

    // A learns of the acceptance at its next full synchronisation.
    onDevice(deviceA);
    errors = fullSync(a);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(a->trustedContacts()[0].serverId, syncIdOf(*b));

    // Messages both ways, each applied once and then gone from the server.
    send(a, DataBackupMessage{});
    send(a, MasterPasswordBackupMessage{QStringLiteral("backup-key")});
    onDevice(deviceB);
    send(b, DropDataBackupMessage{});
    errors = fullSync(b);
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(eventsOf<ContactDataBackup>(*b).size(), 1u);
    ASSERT_EQ(eventsOf<ContactPasswordBackup>(*b).size(), 1u);
    EXPECT_EQ(eventsOf<ContactPasswordBackup>(*b)[0].passwordBackupKey, "backup-key");
    EXPECT_TRUE(server->pendingMessagesFor(relationshipId, syncIdOf(*b)).isEmpty());
    // The events reached the server: they survive on B's log there, not only in its queue.
    EXPECT_TRUE(b->content()->eventQueue.empty());
    fullSync(b);
    EXPECT_EQ(eventsOf<ContactDataBackup>(*b).size(), 1u);

    onDevice(deviceA);
    fullSync(a);
    EXPECT_EQ(eventsOf<ContactDataBackupCancellation>(*a).size(), 1u);

    // Renaming stays local.
    test::await(TrustedContactMethods::editTrustedContact(a, relationshipId, QStringLiteral("Robert")));
    EXPECT_EQ(a->trustedContacts()[0].name, "Robert");

    // A ends it; B finds out at its next pull and drops the contact too.
    test::await(TrustedContactMethods::revokeTrustedContact(a, relationshipId));
    EXPECT_TRUE(a->trustedContacts().empty());
    onDevice(deviceB);
    errors = fullSync(b);
    EXPECT_TRUE(holds<RevokedContactException>(errors));
    EXPECT_TRUE(b->trustedContacts().empty());
    EXPECT_EQ(eventsOf<TrustedContactDropEvent>(*b).size(), 1u);
}

TEST_F(TrustedContactTest, AcceptanceWithoutServerStaysPendingAndIsConfirmedLater)
{
    a = userVault(deviceA, 1);
    b = userVault(deviceB, 2);
    onDevice(deviceA);
    const PhysicalDataTransferDTO code = invite(a, QStringLiteral("Alice"), QStringLiteral("Bob"));
    onDevice(deviceB);
    const TrustedContactData data =
        test::await(TrustedContactMethods::retrieveContactDataFromPairingCode(b, code.physicalTransferCodes));
    server->injectOnce(QStringLiteral("get-contact-vault-id"), 500, R"({"error":"boom"})");
    test::await(TrustedContactMethods::acceptTrustedContactRelationship(b, data, QStringLiteral("Alice")));
    ASSERT_EQ(b->trustedContacts().size(), 1u);
    EXPECT_FALSE(b->trustedContacts()[0].serverId);
    EXPECT_TRUE(reporter->reported(QStringLiteral("TrustedContactMethods.acceptTrustedContactRelationship")));

    fullSync(b);
    EXPECT_EQ(b->trustedContacts()[0].serverId, syncIdOf(*a));
}

TEST_F(TrustedContactTest, ReinvitationGivesThePendingContactFreshCodesWithoutANewRelationship)
{
    a = userVault(deviceA, 1);
    b = userVault(deviceB, 2);
    onDevice(deviceA);
    const PhysicalDataTransferDTO first = invite(a, QStringLiteral("Alice"), QStringLiteral("Bob"));
    const PhysicalDataTransferDTO second = invite(a, QStringLiteral("Alice"), QStringLiteral("Bob"), true);
    EXPECT_NE(first.physicalTransferCodes, second.physicalTransferCodes);
    EXPECT_EQ(a->trustedContacts().size(), 1u);
    EXPECT_EQ(server->callCount(QStringLiteral("create-trusted-contact-relationship")), 1);
    EXPECT_ANY_THROW(invite(a, QStringLiteral("Alice"), QStringLiteral("Nobody"), true));

    onDevice(deviceB);
    const TrustedContactData data =
        test::await(TrustedContactMethods::retrieveContactDataFromPairingCode(b, second.physicalTransferCodes));
    EXPECT_EQ(data.contactRelationshipID, a->trustedContacts()[0].contactRelationshipId);
}

TEST_F(TrustedContactTest, ReadingAnInvitationCodeFailsClearly)
{
    a = userVault(deviceA, 1);
    b = userVault(deviceB, 2);
    onDevice(deviceA);
    const QString code = invite(a, QStringLiteral("Alice"), QStringLiteral("Bob")).physicalTransferCodes;
    const QStringList parts = code.split('-');
    auto read = [](const std::shared_ptr<PersoVaultOrchestrator>& vault, const QString& text) {
        return test::await(TrustedContactMethods::retrieveContactDataFromPairingCode(vault, text));
    };

    // By the inviter itself.
    EXPECT_THROW(read(a, code), SelfInvitationException);
    onDevice(deviceB);
    // Too few parts: refused before any call.
    const int before = server->callCount(QStringLiteral("get-contact-invitation-data"));
    EXPECT_ANY_THROW(read(b, parts[0] + "-" + parts[1]));
    EXPECT_EQ(server->callCount(QStringLiteral("get-contact-invitation-data")), before);
    // A wrong second code: the server hands the data over, which then does not open.
    EXPECT_THROW(read(b, parts[0] + "-" + parts[1] + "-WRONGWRO"), DecryptionException);
    // Used already.
    EXPECT_THROW(read(b, code), ContactInvitationRevokedException);

    // A vault that is not registered on the server yet.
    auto unregistered = test::await(PersoVaultOrchestrator::createViriginVault(PersoVaultPublicDescription{3, "New"}));
    if (!unregistered->content()->metadata.syncID || unregistered->content()->metadata.syncID->isEmpty()) {
        EXPECT_THROW(read(unregistered, code), MissingVaultSyncIdException);
    }
}

// A contact's messages whose write the disk refuses stay on the server and are applied once, at the
// next pull that can write them, instead of also lingering in memory from the refused one.
TEST_F(TrustedContactTest, MessagesWhoseWriteIsRefusedAreAppliedOnceLater)
{
    makeContacts();
    send(a, MasterPasswordBackupMessage{QStringLiteral("backup-key")});
    onDevice(deviceB);
    {
        RefusedWrites refused;
        refused.refuse(PersoVaultPersistor::fileName(b->vaultIndex()), ENOSPC);
        EXPECT_THROW(test::await(TrustedContactMethods::pullTrustedContactEvents(b, relationshipId)),
                     DiskFullException);
        EXPECT_TRUE(eventsOf<ContactPasswordBackup>(*b).empty());
        EXPECT_FALSE(server->pendingMessagesFor(relationshipId, syncIdOf(*b)).isEmpty());
    }
    fullSync(b);
    EXPECT_EQ(eventsOf<ContactPasswordBackup>(*b).size(), 1u);
    EXPECT_TRUE(server->pendingMessagesFor(relationshipId, syncIdOf(*b)).isEmpty());
    fullSync(b);
    EXPECT_EQ(eventsOf<ContactPasswordBackup>(*b).size(), 1u);
}

} // namespace vornalis::test
