// A personal shared vault under faults: element ids that cannot name a file, local copies that
// cannot be read, invitations that fail half-way, passes started together, a server that indexes
// part of an upload, and the ways a shared vault ends.
#include "shared/perso_shared_vault_fixture.h"

#include "business_logic/external_models/element_idx.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "support/refused_writes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace vornalis;
using vornalis::test::SharedVaultTest;

namespace {

VornalisEvent folderIn(const QString& id, const QString& name)
{
    return FolderCreationEvent{.elId = id, .name = name, .parentID = kRootFolderId};
}

void writeRawFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST_F(SharedVaultTest, CreationQueuesTheLogAndNamesElementsPerMemberAndDevice)
{
    const struct {
        std::optional<QString> name;
        QList<EventKind> kinds;
        QString shownName;
    } cases[] = {
        {std::nullopt,
         {EventKind::sharedVaultSetUniqueElement, EventKind::sharedVaultEditName, EventKind::sharedVaultAddRecipient},
         QStringLiteral("-")},
        {QStringLiteral("Family"),
         {EventKind::sharedVaultEditName, EventKind::sharedVaultAddRecipient},
         QStringLiteral("Family")},
    };
    for (const auto& c : cases) {
        auto shared = PersoSharedVaultOrchestrator::create(1, "me", "auth", "1_4", "srv", "key", c.name, "Alice", 2);
        QList<EventKind> kinds;
        for (const VornalisEvent& event : shared->allSharedVaultEvents()) {
            kinds.append(event.kind());
        }
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(shared->allSharedVaultEvents()[std::size_t(kinds.size() - 2)].as<SharedVaultNameEditionEvent>()->name,
                  c.shownName);
        EXPECT_EQ(shared->recipients(), QList<PersoSharedVaultRecipient>({{1, "Alice", "me"}}));
        EXPECT_TRUE(shared->isOwner());
        EXPECT_EQ(shared->myRecipientIndex(), 1);
        EXPECT_EQ(shared->nextSharedElementID(), QStringLiteral("1_2_0"));
        EXPECT_EQ(shared->nextSharedElementID(), QStringLiteral("1_2_1"));
        EXPECT_EQ(shared->nextRecipientIndex(), 2);
    }
}

// Members and owners are replayed from the stored log, then the queue: the creator stays an owner
// after leaving, an owner right withdrawn is gone whether its events are stored or queued, and a
// removed member's index is never given again.
TEST_F(SharedVaultTest, MembersAndOwnersFollowTheLogFromTheLocalCopy)
{
    const User alice = newUser(deviceA, 1, QStringLiteral("Alice"));
    RawPersoSharedVaultContent content;
    content.eventList[0] = SharedVaultNameEditionEvent{.name = "N"};
    content.eventList[1] = SharedVaultRecipientAdditionEvent{.idx = 1, .serverId = "creator", .name = "C"};
    content.eventList[2] = SharedVaultRecipientAdditionEvent{.idx = 2, .serverId = syncId(alice), .name = "Alice"};
    content.eventList[3] = SharedVaultRecipientAdditionEvent{.idx = 3, .serverId = "third", .name = "T"};
    content.eventList[4] = GiveSharedVaultOwnershipEvent{.idx = 3};
    content.eventList[5] = SharedVaultRecipientRemovalEvent{.idx = 1};
    content.eventQueue = {RemoveSharedVaultOwnershipEvent{.idx = 3}, SharedVaultRecipientRemovalEvent{.idx = 3},
                          GiveSharedVaultOwnershipEvent{.idx = 2}};
    content.lastElementIndex = 6;
    const QString key = QString::fromLatin1(VornalisCryptographyV2::generateSecretKeyForEncryption().toBase64());
    test::await(PersoSharedVaultPersistor::write(
        1, "1_9",
        VornalisCryptographyV2::encryptWithSecretKey(json::dumpString(content.toJson()),
                                                     QByteArray::fromBase64(key.toLatin1()))));

    alice.vault->addEvent(SharedVaultCreationEvent{.elId = "1_9", .serverId = "srv", .secretKey = key});
    test::await(SharedVaultMethods::refreshSharedVaultList(alice.vault));
    auto shared = sharedVaultOf(alice, "1_9");
    ASSERT_TRUE(shared);
    ASSERT_TRUE(shared->isAvailable());
    EXPECT_EQ(shared->recipients(), QList<PersoSharedVaultRecipient>({{2, "Alice", syncId(alice)}}));
    EXPECT_EQ(shared->ownerIndexes(), QList<std::int64_t>({1, 2}));
    EXPECT_TRUE(shared->isRecipientOwner(1)) << "the creator keeps the right after leaving";
    EXPECT_FALSE(shared->isRecipientOwner(3));
    EXPECT_TRUE(shared->isOwner());
    EXPECT_EQ(shared->myRecipientIndex(), 2);
    EXPECT_EQ(shared->nextRecipientIndex(), 4);
    EXPECT_EQ(shared->nextSharedElementID(), QStringLiteral("2_1_7"));
    EXPECT_TRUE(SharedVaultMethods::isRecipientOwner(*alice.vault, "1_9/2_1_7", 2));
    EXPECT_EQ(SharedVaultMethods::sharedVaultMyRecipientIndex(*alice.vault, "1_9/0_0"), 2);
    EXPECT_FALSE(alice.vault->amIOwner("7_7/0_0")) << "an element of an unknown shared vault";

    // A create and a drop in the same queue leave no shared vault.
    alice.vault->addEvent(SharedVaultCreationEvent{.elId = "1_10", .serverId = "srv2", .secretKey = key});
    alice.vault->addEvent(SharedVaultDropEvent{.elId = "1_10"});
    test::await(SharedVaultMethods::refreshSharedVaultList(alice.vault));
    EXPECT_FALSE(sharedVaultOf(alice, "1_10"));
}

// The element id of a "createSharedVault" names the local copy; one that could reach another
// folder or another file is refused (reported, no shared vault, no file), and the vault still
// synchronises and opens its other shared vaults.
TEST_F(SharedVaultTest, HostileSharedVaultElementIdIsRefusedBeforeItReachesAPath)
{
    const User alice = newUser(deviceA, 1, QStringLiteral("Alice"));
    const QString good = createSharedVault(alice, QStringLiteral("Good"));
    const QString key = sharedVaultOf(alice, good)->secretKey();
    const QString hostile[] = {"../../escape",
                               "..",
                               "a/b",
                               "a\\b",
                               "1_2.txt",
                               "",
                               QString(65, QLatin1Char('1')),
                               QStringLiteral("1_2\u0000x")};
    for (const QString& elId : hostile) {
        alice.vault->addEvent(SharedVaultCreationEvent{.elId = elId, .serverId = "srv", .secretKey = key});
        alice.vault->addEvent(SharedVaultDropEvent{.elId = elId});
    }
    for (const QString& elId : hostile) {
        alice.vault->addEvent(SharedVaultCreationEvent{.elId = elId, .serverId = "srv", .secretKey = key});
    }
    sync(alice.vault);
    for (const QString& elId : hostile) {
        EXPECT_FALSE(sharedVaultOf(alice, elId)) << elId.toStdString();
    }
    EXPECT_TRUE(sharedVaultOf(alice, good));
    EXPECT_TRUE(reporter->reported(QStringLiteral("SharedVaultMethods._refreshSharedVaultList")));
    const QStringList files = QDir(deviceA.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files.filter(QStringLiteral("sharedVault")).size(), 1) << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(deviceA.filePath(QStringLiteral("../escape.txt"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(deviceA.path()).absoluteFilePath(QStringLiteral("../../escape.txt"))));

    // The vault still opens, with the good shared vault.
    alice.vault->lock();
    test::await(alice.vault->authWithoutPassword());
    EXPECT_TRUE(sharedVaultOf(alice, good));
    EXPECT_EQ(alice.vault->unlockedState()->sharedVaults.size(), 1u);
}

// A local copy that cannot be read leaves its shared vault unavailable and reported: the vault
// opens with its other shared vaults, the copy is kept, and a pass over it fails clearly.
TEST_F(SharedVaultTest, UnreadableLocalCopyIsMarkedUnavailableAndTheVaultStillOpens)
{
    const User alice = newUser(deviceA, 1, QStringLiteral("Alice"));
    const QString damaged = createSharedVault(alice, QStringLiteral("Damaged"));
    const QString intact = createSharedVault(alice, QStringLiteral("Intact"));
    const QByteArray otherKey = VornalisCryptographyV2::generateSecretKeyForEncryption();
    const QByteArray key = QByteArray::fromBase64(sharedVaultOf(alice, damaged)->secretKey().toLatin1());
    const struct {
        const char* what;
        QByteArray text;
    } cases[] = {
        {"another key", VornalisCryptographyV2::encryptWithSecretKey("{}", otherKey).toUtf8()},
        {"not an encrypted text", "garbage"},
        {"not a content", VornalisCryptographyV2::encryptWithSecretKey("[1,2", key).toUtf8()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reporter->reports.clear();
        const QString path = copyPath(alice, damaged);
        writeRawFile(path, c.text);
        alice.vault->lock();
        test::await(alice.vault->authWithoutPassword());

        auto broken = sharedVaultOf(alice, damaged);
        ASSERT_TRUE(broken);
        EXPECT_FALSE(broken->isAvailable());
        EXPECT_TRUE(reporter->reported(QStringLiteral("PersoSharedVaultOrchestrator.initFromFile")));
        EXPECT_TRUE(sharedVaultOf(alice, intact)->isAvailable());
        EXPECT_THROW(queueIn(alice, damaged, folderIn("1_1_0", "x")), SharedVaultUnavailableException);
        const NonFatalErrors errors = test::await(alice.vault->launchFullSynchro());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(isA<SharedVaultUnavailableException>(errors[0]));
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.text) << "the damaged copy is kept as it was";
        EXPECT_EQ(alice.vault->unlockedState()->sharedVaults.size(), 2u);
    }
}

// When handing the key to the contact or registering the invitation fails, the recipient event
// leaves the log again: no member is listed who never got the key, and nothing is pushed for it.
TEST_F(SharedVaultTest, FailedInvitationTakesTheRecipientBack)
{
    const auto [alice, bob, relationship] = twoContacts();
    const QString sv = createSharedVault(alice, QStringLiteral("Team"));
    auto shared = sharedVaultOf(alice, sv);
    const struct {
        QString route;
        QByteArray answer;
    } failures[] = {
        {"send-message-to-trusted-contact", R"({"error":"revoked"})"},
        {"invite-contact-to-shared-vault", R"({"error":"contact_relationship_revoked"})"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.route.toStdString());
        server->injectOnce(failure.route, 403, failure.answer);
        EXPECT_THROW(
            test::await(SharedVaultMethods::inviteConfirmedTrustedContactToShareVault(alice.vault, sv, relationship)),
            RevokedContactException);
        EXPECT_EQ(shared->recipients().size(), 1);
        EXPECT_TRUE(shared->content()->eventQueue.isEmpty());
        test::await(shared->synchronizeSharedVault());
        EXPECT_EQ(server->sharedVaultEvents(shared->serverId()).size(), 2);
    }
    // Once the server answers, the invitation goes through with the next index.
    ASSERT_TRUE(
        test::await(SharedVaultMethods::inviteConfirmedTrustedContactToShareVault(alice.vault, sv, relationship)));
    EXPECT_EQ(shared->recipients().size(), 2);
    EXPECT_EQ(shared->recipients()[1].idx, 2);
    EXPECT_EQ(server->sharedVaultEvents(shared->serverId()).size(), 3);

    // A contact who has not confirmed yet is not invited.
    alice.vault->trustedContacts().push_back(TrustedContactCache{"pending", "Carol", relationshipKey, std::nullopt});
    server->clearCalls();
    EXPECT_FALSE(
        test::await(SharedVaultMethods::inviteConfirmedTrustedContactToShareVault(alice.vault, sv, "pending")));
    EXPECT_TRUE(server->calls().isEmpty());
}

// Passes over one shared vault run one after the other: two started together push the queue once.
// A server that indexes part of an upload fails the pass, which keeps the queue and the merge.
TEST_F(SharedVaultTest, PassesAreSerialisedAndAPartialIndexingKeepsTheQueue)
{
    const User alice = newUser(deviceA, 1, QStringLiteral("Alice"));
    const QString sv = createSharedVault(alice, QStringLiteral("Team"));
    auto shared = sharedVaultOf(alice, sv);
    shared->addEvent(folderIn(shared->nextSharedElementID(), "one"));
    shared->addEvent(folderIn(shared->nextSharedElementID(), "two"));
    server->clearCalls();
    auto first = shared->synchronizeSharedVault();
    auto second = shared->synchronizeSharedVault();
    test::await(std::move(first));
    test::await(std::move(second));
    EXPECT_EQ(server->callCount(QStringLiteral("update-shared-vault-events")), 1);
    EXPECT_EQ(server->sharedVaultEvents(shared->serverId()).size(), 4);

    shared->addEvent(folderIn(shared->nextSharedElementID(), "three"));
    shared->addEvent(folderIn(shared->nextSharedElementID(), "four"));
    shared->addEvent(folderIn(shared->nextSharedElementID(), "five"));
    server->injectOnce(QStringLiteral("update-shared-vault-events"), 200, R"({"insertedEventIdsMap":{"0":4,"1":5}})");
    EXPECT_THROW(test::await(shared->synchronizeSharedVault()), IncompleteServerUpdateException);
    EXPECT_EQ(shared->content()->eventQueue.size(), 3);
    EXPECT_TRUE(reporter->reported(QStringLiteral("synchronizeSharedVault")));
    test::await(shared->synchronizeSharedVault());
    EXPECT_TRUE(shared->content()->eventQueue.isEmpty());
    EXPECT_EQ(server->sharedVaultEvents(shared->serverId()).size(), 7);
    const auto status = server->sharedVaultDeviceStatus(shared->serverId(), syncId(alice), 1);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->lastEventIndex, 6);
    EXPECT_TRUE(status->missingEventIds.isEmpty());
}

// A member leaves on its own; an owner deletes the shared vault for everyone, which the other
// member finds out at its next synchronisation.
TEST_F(SharedVaultTest, LeavingAndDeletingForEveryone)
{
    const auto [alice, bob, relationship] = twoContacts();
    const QString first = createSharedVault(alice, QStringLiteral("One"));
    const QString second = createSharedVault(alice, std::nullopt);
    ASSERT_TRUE(
        test::await(SharedVaultMethods::inviteConfirmedTrustedContactToShareVault(alice.vault, first, relationship)));
    ASSERT_TRUE(
        test::await(SharedVaultMethods::inviteConfirmedTrustedContactToShareVault(alice.vault, second, relationship)));
    const QStringList accepted = acceptInvitations(bob, relationship);
    ASSERT_EQ(accepted.size(), 2);
    fullSync(bob);
    ASSERT_TRUE(sharedVaultOf(bob, accepted[0]));
    ASSERT_TRUE(sharedVaultOf(bob, accepted[1]));
    const QString firstServerId = sharedVaultOf(alice, first)->serverId();
    const QString secondServerId = sharedVaultOf(alice, second)->serverId();

    // Bob leaves the first one.
    on(bob);
    test::await(SharedVaultMethods::removeRecipientFromSharedVault(bob.vault, accepted[0], 2));
    EXPECT_FALSE(sharedVaultOf(bob, accepted[0]));
    EXPECT_FALSE(QFileInfo::exists(copyPath(bob, accepted[0])));
    EXPECT_EQ(server->sharedVaultRecipients(firstServerId), QStringList{syncId(alice)});
    fullSync(alice);
    EXPECT_EQ(sharedVaultOf(alice, first)->recipients().size(), 1);

    // Alice deletes the second one for everyone: Bob first, herself last.
    on(alice);
    server->clearCalls();
    test::await(SharedVaultMethods::deleteSharedVaultForAllRecipients(alice.vault, second));
    const QList<QByteArray> removals = server->bodiesOf(QStringLiteral("remove-recipient-from-shared-vault"));
    ASSERT_EQ(removals.size(), 2);
    EXPECT_TRUE(removals[0].contains(syncId(bob).toUtf8()));
    EXPECT_TRUE(removals[1].contains(syncId(alice).toUtf8()));
    EXPECT_FALSE(sharedVaultOf(alice, second));
    EXPECT_FALSE(QFileInfo::exists(copyPath(alice, second)));
    EXPECT_TRUE(server->sharedVaultRecipients(secondServerId).isEmpty());

    fullSync(bob);
    sync(bob.vault);
    EXPECT_FALSE(sharedVaultOf(bob, accepted[1]));
    EXPECT_TRUE(bob.vault->unlockedState()->sharedVaults.empty());
}

// With the shared vaults' own services in place, a synchronisation that finds no shared vault to
// clean up and brings nothing new publishes nothing: every screen and browser would redo its work.
TEST_F(SharedVaultTest, ASynchronisationWithNothingToCleanUpPublishesNoState)
{
    User alice = newUser(deviceA, 1, QStringLiteral("Alice"));
    alice.vault->addEvent(test::newAccount(QStringLiteral("1_0"), QStringLiteral("Mail")));
    sync(alice.vault);
    int published = 0;
    const auto listening = alice.vault->addListener([&published] { ++published; });

    test::await(alice.vault->launchDeviceSynchro());
    sync(alice.vault);
    test::await(alice.vault->launchFullSynchro());
    EXPECT_EQ(published, 0);
    alice.vault->removeListener(listening);
}

// An un-share while the server cannot be reached is made once, here: the credential is back in
// the vault and its shared vault gone from this device, the fate saying the change waits to be
// sent (never a failure the screen would offer again). Once the server is back the next
// synchronisation removes every member, so that the emptied shared vault is not left behind.
TEST_F(SharedVaultTest, AnUnshareWhileTheServerIsAwayIsMadeOnceAndFinishedLater)
{
    const auto [alice, bob, relationship] = twoContacts();
    on(alice);
    alice.vault->addEvent(test::newAccount(QStringLiteral("1_0"), QStringLiteral("Mail")));
    sync(alice.vault);
    test::await(SharedVaultMethods::setupSharedVaultWithUniqueElement(
        alice.vault, PersoSharedCredentialKind::internetAccount,
        alice.vault->unlockedState()->internetAccounts.at(0).id, kRootFolderId, alice.name));
    ASSERT_EQ(alice.vault->sharedVaultOrchestrators().size(), 1u);
    const QString shared = alice.vault->sharedVaultOrchestrators()[0].first;
    ASSERT_TRUE(
        test::await(SharedVaultMethods::inviteConfirmedTrustedContactToShareVault(alice.vault, shared, relationship)));
    const QStringList accepted = acceptInvitations(bob, relationship);
    ASSERT_EQ(accepted.size(), 1);
    fullSync(bob);
    ASSERT_TRUE(sharedVaultOf(bob, accepted[0]));
    const QString serverId = sharedVaultOf(alice, shared)->serverId();
    ASSERT_EQ(server->sharedVaultRecipients(serverId).size(), 2);

    on(alice);
    serverDown();
    const QString sharedMail = alice.vault->unlockedState()->internetAccounts.at(0).id;
    ASSERT_TRUE(ElementIDX::isShared(sharedMail));
    const ChangeFate fate = test::await(SharedVaultMethods::unshareSharedElement(
        alice.vault, PersoSharedCredentialKind::internetAccount, sharedMail, kRootFolderId));
    EXPECT_FALSE(fate.isSent());
    EXPECT_FALSE(fate.refusedByServer());
    EXPECT_FALSE(sharedVaultOf(alice, shared));
    ASSERT_EQ(alice.vault->unlockedState()->internetAccounts.size(), 1);
    EXPECT_FALSE(ElementIDX::isShared(alice.vault->unlockedState()->internetAccounts.at(0).id));
    reporter->reports.clear(); // the synchronisation that could not reach the server is reported

    // The server back: the members removed there, the credential once here, the shared vault gone
    // for the other member too.
    serverUp();
    fullSync(alice);
    EXPECT_TRUE(server->sharedVaultRecipients(serverId).isEmpty());
    EXPECT_EQ(accountsSeenBy(alice), QStringList{QStringLiteral("Mail|me")});
    EXPECT_FALSE(sharedVaultOf(alice, shared));
    fullSync(bob);
    sync(bob.vault);
    EXPECT_FALSE(sharedVaultOf(bob, accepted[0]));
}

// An un-share this device's disk refuses changes nothing: the credential stays shared and shown,
// and once there is room the un-share is made once.
TEST_F(SharedVaultTest, AnUnshareTheDiskRefusesChangesNothingAndIsMadeOnceWithRoom)
{
    User alice = newUser(deviceA, 1, QStringLiteral("Alice"));
    alice.vault->addEvent(test::newAccount(QStringLiteral("1_0"), QStringLiteral("Mail")));
    sync(alice.vault);
    test::await(SharedVaultMethods::setupSharedVaultWithUniqueElement(
        alice.vault, PersoSharedCredentialKind::internetAccount,
        alice.vault->unlockedState()->internetAccounts.at(0).id, kRootFolderId, alice.name));
    const QString sharedMail = alice.vault->unlockedState()->internetAccounts.at(0).id;
    ASSERT_TRUE(ElementIDX::isShared(sharedMail));

    test::RefusedWrites refused;
    refused.refuse(PersoVaultPersistor::fileName(alice.vault->vaultIndex()), ENOSPC);
    EXPECT_THROW(test::await(SharedVaultMethods::unshareSharedElement(
                     alice.vault, PersoSharedCredentialKind::internetAccount, sharedMail, kRootFolderId)),
                 DiskFullException);
    ASSERT_EQ(alice.vault->unlockedState()->internetAccounts.size(), 1);
    EXPECT_EQ(alice.vault->unlockedState()->internetAccounts.at(0).id, sharedMail);
    EXPECT_EQ(alice.vault->sharedVaultOrchestrators().size(), 1u);

    refused.allow();
    EXPECT_TRUE(test::await(SharedVaultMethods::unshareSharedElement(
                                alice.vault, PersoSharedCredentialKind::internetAccount, sharedMail, kRootFolderId))
                    .isSent());
    EXPECT_EQ(accountsSeenBy(alice), QStringList{QStringLiteral("Mail|me")});
    EXPECT_TRUE(alice.vault->sharedVaultOrchestrators().empty());
    reporter->reports.clear();
}
