// Personal shared vaults between two users, each on its own device, through the fake personal
// server: creation, invitation, edits on both sides converging, an edit made during a pass, and
// the ways a member leaves.
#include "shared/perso_shared_vault_fixture.h"

#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/shared_vault/perso_shared_vault_recipients.h"

#include <QFileInfo>
#include <QTimer>

using namespace vornalis;
using vornalis::test::SharedVaultTest;

namespace {

DateTime atMinute(int minute)
{
    return DateTime::parse(QStringLiteral("2026-03-01T10:%1:00.000Z").arg(minute, 2, 10, QLatin1Char('0')));
}

VornalisEvent accountIn(const QString& id, const QString& name, const QString& login)
{
    return InternetAccountCreationEvent{.elId = id,
                                        .name = name,
                                        .urls = {QStringLiteral("https://example.com")},
                                        .login = login,
                                        .pwd = QStringLiteral("pw"),
                                        .parentID = kRootFolderId,
                                        .date = atMinute(0)};
}

VornalisEvent renamed(const QString& id, const QString& name, int minute)
{
    return InternetAccountNameEditionEvent{.elId = id, .name = name, .date = atMinute(minute)};
}

VornalisEvent relogged(const QString& id, const QString& login, int minute)
{
    return InternetAccountLoginEditionEvent{.elId = id, .login = login, .date = atMinute(minute)};
}

} // namespace

// Alice creates a shared vault and invites Bob; both edit it, with one conflict on the same field
// and an edit made while a pass waits for the server; then Alice excludes Bob.
TEST_F(SharedVaultTest, TwoUsersShareEditConvergeAndOneIsExcluded)
{
    const auto [alice, bob, relationship] = twoContacts();

    const QString svA = createSharedVault(alice, QStringLiteral("Team"));
    auto sharedA = sharedVaultOf(alice, svA);
    ASSERT_TRUE(sharedA);
    EXPECT_EQ(server->sharedVaultEvents(sharedA->serverId()).size(), 2) << "name and creator";
    EXPECT_TRUE(QFileInfo::exists(copyPath(alice, svA)));
    EXPECT_TRUE(alice.vault->amIOwner(svA + QStringLiteral("/0_0")));

    ASSERT_TRUE(test::await(SharedVaultMethods::inviteConfirmedTrustedContactToShareVault(
        alice.vault, svA + QStringLiteral("/0_0"), relationship)));
    EXPECT_TRUE(server->sharedVaultRecipients(sharedA->serverId()).contains(syncId(bob)));
    const QString accountA = sharedA->nextSharedElementID();
    queueIn(alice, svA, accountIn(accountA, "Mail", "alice"), true);

    const QStringList accepted = acceptInvitations(bob, relationship);
    ASSERT_EQ(accepted.size(), 1);
    const QString svB = accepted[0];
    fullSync(bob);
    auto sharedB = sharedVaultOf(bob, svB);
    ASSERT_TRUE(sharedB);
    EXPECT_EQ(sharedB->myRecipientIndex(), 2);
    EXPECT_FALSE(sharedB->isOwner());
    EXPECT_EQ(sharedB->recipients().size(), 2);
    const auto stateB = bob.vault->unlockedState();
    ASSERT_EQ(stateB->sharedVaults.size(), 1u);
    EXPECT_EQ(stateB->sharedVaults[0].second.name, QStringLiteral("Team"));
    EXPECT_EQ(accountsSeenBy(bob), QStringList{"Mail|alice"});

    // The same field edited on both sides: Alice's older edit waits in her queue while Bob's newer
    // one reaches the server first; Bob's wins everywhere. Bob also adds an account, Alice changes
    // the login.
    on(alice);
    queueIn(alice, svA, renamed(accountA, "Alice's name", 1));
    on(bob);
    queueIn(bob, svB, renamed(accountA, "Bob's name", 2));
    queueIn(bob, svB, accountIn(sharedB->nextSharedElementID(), "Bank", "bob"), true);
    EXPECT_EQ(sharedB->nextSharedElementID(), QStringLiteral("2_1_1"));
    on(alice);
    queueIn(alice, svA, relogged(accountA, "alice2", 3));
    fullSync(alice);
    fullSync(bob);
    EXPECT_EQ(accountsSeenBy(alice), QStringList({"Bank|bob", "Bob's name|alice2"}));
    EXPECT_EQ(accountsSeenBy(bob), accountsSeenBy(alice));

    // An edit queued while Alice's pass waits for the upload's answer is not lost.
    on(alice);
    server->delayOnce(QStringLiteral("update-shared-vault-events"), 300);
    const int uploadsBefore = server->callCount(QStringLiteral("update-shared-vault-events"));
    queueIn(alice, svA, renamed(accountA, "first", 10));
    auto pass = sharedA->synchronizeSharedVault();
    const VornalisEvent late = renamed(accountA, "late", 11);
    bool addedDuringUpload = false;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (server->callCount(QStringLiteral("update-shared-vault-events")) > uploadsBefore) {
            sharedA->addEvent(late);
            addedDuringUpload = true;
            poll.stop();
        }
    });
    poll.start();
    test::await(std::move(pass));
    ASSERT_TRUE(addedDuringUpload);
    ASSERT_EQ(sharedA->content()->eventQueue.size(), 1);
    EXPECT_EQ(sharedA->content()->eventQueue[0], late);
    fullSync(alice);
    fullSync(bob);
    EXPECT_EQ(accountsSeenBy(bob), QStringList({"Bank|bob", "late|alice2"}));

    // Bob tries to exclude Alice: only owners exclude others.
    on(bob);
    try {
        test::await(SharedVaultMethods::removeRecipientFromSharedVault(bob.vault, svB + QStringLiteral("/0_0"), 1));
        ADD_FAILURE() << "a member who is not an owner excluded another";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "You must be owner to remove a recipient.");
    }

    // Alice excludes Bob: the removal is pushed, then the server drops his access; his next
    // synchronisation finds it gone, drops the shared vault and deletes his copy.
    on(alice);
    test::await(SharedVaultMethods::removeRecipientFromSharedVault(alice.vault, svA + QStringLiteral("/0_0"), 2));
    EXPECT_FALSE(server->sharedVaultRecipients(sharedA->serverId()).contains(syncId(bob)));
    EXPECT_EQ(sharedA->recipients().size(), 1);
    ASSERT_EQ(alice.vault->unlockedState()->sharedVaults.size(), 1u);
    EXPECT_EQ(alice.vault->unlockedState()->sharedVaults[0].second.recipients.size(), 1);
    EXPECT_EQ(sharedA->nextRecipientIndex(), 3) << "a removed member's index is retired";

    fullSync(bob);
    sync(bob.vault);
    EXPECT_FALSE(sharedVaultOf(bob, svB));
    EXPECT_TRUE(bob.vault->unlockedState()->sharedVaults.empty());
    EXPECT_TRUE(accountsSeenBy(bob).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(copyPath(bob, svB)));
    EXPECT_TRUE(reporter->contexts().isEmpty()) << reporter->contexts().join(QLatin1Char(',')).toStdString();
}

// The recipients screen's stories on the current vault: the contact picker is offered only the
// contacts who are not members yet, an unconfirmed contact gets its own callback, and a refused
// operation reaches the error callback (with nothing for a failure outside the family) and the
// report under the story's name.
TEST_F(SharedVaultTest, RecipientStoriesOnTheCurrentVault)
{
    const auto [alice, bob, relationship] = twoContacts();
    const QString sv = createSharedVault(alice, QStringLiteral("Team"));
    const QString element = sv + QStringLiteral("/0_0");
    alice.vault->trustedContacts().push_back(TrustedContactCache{"pending", "Carol", relationshipKey, std::nullopt});

    QStringList events;
    auto onError = [&](std::exception_ptr e) {
        events.append(e ? QStringLiteral("error") : QStringLiteral("plain error"));
    };
    auto note = [&](const char* what) { return [&events, what] { events.append(QString::fromLatin1(what)); }; };
    QList<QStringList> offered;
    auto pick = [&](const QString& answer) {
        return [&offered, answer](QList<TrustedContactCache> contacts) -> QCoro::Task<std::optional<QString>> {
            QStringList names;
            for (const auto& c : contacts) {
                names.append(c.name);
            }
            offered.append(names);
            std::optional<QString> picked;
            if (!answer.isEmpty()) {
                picked = answer;
            }
            co_return picked;
        };
    };

    // No current vault: nothing at all.
    test::await(storyPersoSharedVaultAddRecipient(onError, note("none"), note("unconfirmed"), note("success"),
                                                  pick(relationship), element));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(offered.isEmpty());

    appState->setCurrentVault(1, false);
    test::await(storyPersoSharedVaultAddRecipient(onError, note("none"), note("unconfirmed"), note("success"),
                                                  pick(QString()), element));
    test::await(storyPersoSharedVaultAddRecipient(onError, note("none"), note("unconfirmed"), note("success"),
                                                  pick("pending"), element));
    test::await(storyPersoSharedVaultAddRecipient(onError, note("none"), note("unconfirmed"), note("success"),
                                                  pick(relationship), element));
    EXPECT_EQ(events, QStringList({"unconfirmed", "success"}));
    ASSERT_EQ(offered.size(), 3);
    EXPECT_EQ(offered[0], QStringList({"Bob", "Carol"}));
    EXPECT_TRUE(server->sharedVaultRecipients(sharedVaultOf(alice, sv)->serverId()).contains(syncId(bob)));
    EXPECT_EQ(invitableContactList(element).size(), 1) << "Bob is a member now";
    EXPECT_EQ(findPersoSharedVault(element)->recipients.size(), 2);
    EXPECT_EQ(findMyRecipientIndex(element), 1);

    // Bob's side: not an owner, he cannot exclude Alice; he can leave.
    acceptInvitations(bob, relationship);
    fullSync(bob);
    const QString svB = bob.vault->sharedVaultOrchestrators().front().first;
    appState->setCurrentVault(2, false);
    events.clear();
    test::await(storyPersoSharedVaultExcludeRecipient(onError, note("success"),
                                                      PersoSharedVaultRecipient{1, "Alice", syncId(alice)}, svB));
    EXPECT_EQ(events, QStringList{"plain error"});
    EXPECT_TRUE(reporter->reported(QStringLiteral("storyPersoSharedVaultExcludeRecipient")));
    EXPECT_FALSE(storyIsRecipientOwner(svB, 2));
    test::await(storyPersoSharedVaultLeave(2, onError, note("success"), svB));
    EXPECT_EQ(events, QStringList({"plain error", "success"}));
    EXPECT_TRUE(bob.vault->sharedVaultOrchestrators().empty());
}
