// Organisation shared vaults between two members of one organisation, each on a device of their
// own, through the fake organisation server: sharing, editing on both sides with a replay over the
// other's change, moving a credential in and out, rights and leaving; then the pass's own rules
// (nothing queued is lost or applied twice, passes run one after the other) and the content model.
#include "pro/pro_engine_fixture.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/connectivity.h"
#include "business_logic/business_state/shared_vault/pro_shared_vault_methods.h"
#include "business_logic/business_state/shared_vault/pro_shared_vault_orchestrator.h"
#include "business_logic/external_models/raw_pro_shared_vault_content.h"

#include <QTimer>

#include <optional>

namespace vornalis::test {

namespace {

const QString kBob = QStringLiteral("bob@org.example");
const QString kBobPassword = QStringLiteral("bob's battery staple");

class ProSharedVaultTest : public ProEngineTest {
protected:
    void SetUp() override
    {
        ProEngineTest::SetUp();
        installProSharedVaultServices(std::make_shared<ProSharedVaultServicesImpl>());
        connectivity().setValue(true);
    }

    // Enrols the device for the account and creates its vault.
    std::pair<std::int64_t, std::shared_ptr<ProVaultOrchestrator>>
    newVault(const QTemporaryDir& device, const QString& email, const QString& password)
    {
        onDevice(device);
        const std::int64_t index = enrol(email);
        EXPECT_TRUE(unlock(index, {}, password).opened);
        return {index, vault(index)};
    }
    static std::shared_ptr<ProSharedVaultOrchestrator> opened(const std::shared_ptr<ProVaultOrchestrator>& vault,
                                                              std::int64_t id)
    {
        return std::dynamic_pointer_cast<ProSharedVaultOrchestrator>(vault->sharedVault(id));
    }
    static QString idOf(const std::shared_ptr<ProVaultOrchestrator>& vault, const QString& name)
    {
        for (const InternetAccountState& account : vault->unlockedState()->internetAccounts) {
            if (account.name == name) {
                return account.id;
            }
        }
        return {};
    }
    static const InternetAccountState* accountNamed(const std::shared_ptr<ProVaultOrchestrator>& vault,
                                                    const QString& name)
    {
        for (const InternetAccountState& account : vault->unlockedState()->internetAccounts) {
            if (account.name == name) {
                return &account;
            }
        }
        return nullptr;
    }
    // The shared vault's content as the server holds it, opened with the member's key.
    Json serverSharedContent(const std::shared_ptr<ProSharedVaultOrchestrator>& shared)
    {
        return serverSharedContent(shared->id(), shared->secretKey());
    }
    Json serverSharedContent(std::int64_t sharedVaultId, const QString& secretKey)
    {
        const Json record = json::parse(server.sharedVaultJson(int(sharedVaultId)));
        const DecryptionResult clear = VornalisCryptographyV2::decryptWithSecretKey(
            json::readString(record, "encryptedData"), QByteArray::fromBase64(secretKey.toLatin1()));
        EXPECT_TRUE(clear.authenticationSuccess);
        return json::parse(clear.value.value_or(QStringLiteral("{}")));
    }
    // Alice's account "Mail", made at the root and shared on its own; the shared vault's id.
    static std::int64_t shareMail(const std::shared_ptr<ProVaultOrchestrator>& alice)
    {
        await(alice->createInternetAccount({.name = QStringLiteral("Mail"),
                                            .login = QStringLiteral("me"),
                                            .password = QStringLiteral("pw"),
                                            .parentID = kRootFolderId}));
        await(ProSharedVaultMethods::setupSharedVaultWithUniqueElement(
            alice, ProSharedVaultMethods::SharedCredentialKind::internetAccount, idOf(alice, QStringLiteral("Mail")),
            kRootFolderId));
        EXPECT_EQ(alice->sharedVaultOrchestrators().size(), 1u);
        return alice->sharedVaultOrchestrators().at(0).first;
    }
    static ChangeFate unshareMail(const std::shared_ptr<ProVaultOrchestrator>& alice)
    {
        return await(ProSharedVaultMethods::unshareSharedElement(
            alice, ProSharedVaultMethods::SharedCredentialKind::internetAccount, idOf(alice, QStringLiteral("Mail")),
            kRootFolderId));
    }
    static int historyEntries(const std::shared_ptr<ProSharedVaultOrchestrator>& shared, const QString& password)
    {
        int count = 0;
        for (const PasswordHistoryEntry& entry : shared->passwordHistory()) {
            count += entry.password == password ? 1 : 0;
        }
        return count;
    }
};

} // namespace

TEST_F(ProSharedVaultTest, TwoMembersShareEditMoveInAndOutAndOneLeaves)
{
    auto [bobIndex, bob] = newVault(deviceB, kBob, kBobPassword);
    await(bob->lock());
    auto [aliceIndex, alice] = newVault(deviceA, test::kEmail, test::kPassword);

    // Alice shares a folder and invites Bob; the count of members nobody counted yet becomes 2.
    const std::int64_t sv = await(ProSharedVaultMethods::createSharedFolder(alice, QStringLiteral("Team")));
    const QString root = stateID(sv, kRootFolderId);
    ASSERT_TRUE(opened(alice, sv));
    EXPECT_TRUE(opened(alice, sv)->isManager());
    EXPECT_FALSE(opened(alice, sv)->content().isOneElementVault.value_or(true));
    await(ProSharedVaultMethods::inviteRecipientToSharedVault(alice, sv, kBob));
    EXPECT_EQ(alice->recipientCounts().value().value(sv), 2);

    // Alice moves one of her accounts in: created there under the shared vault's counter, gone here.
    await(alice->createInternetAccount({.name = QStringLiteral("Mail"),
                                        .login = QStringLiteral("team"),
                                        .password = QStringLiteral("pw-1"),
                                        .urls = {QStringLiteral("https://mail.example/inbox?u=1")},
                                        .parentID = kRootFolderId}));
    await(alice->moveInternetAccount(idOf(alice, QStringLiteral("Mail")), root));
    EXPECT_EQ(idOf(alice, QStringLiteral("Mail")), stateID(sv, QStringLiteral("1")));
    EXPECT_TRUE(namesOf(serverContent(test::kEmail, test::kPassword)).isEmpty());

    // Bob opens his vault: the shared vault opens with the key sealed for him.
    onDevice(deviceB);
    ASSERT_TRUE(unlock(bobIndex, {kBobPassword}).opened);
    ASSERT_TRUE(opened(bob, sv));
    EXPECT_FALSE(opened(bob, sv)->isManager());
    const InternetAccountState* seen = accountNamed(bob, QStringLiteral("Mail"));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->parentID, root);
    EXPECT_EQ(seen->password, QStringLiteral("pw-1"));

    // Alice adds a folder while Bob, still on the older version, adds a code: Bob's pass replays
    // his code over Alice's change under the next free identifier.
    onDevice(deviceA);
    await(alice->createFolder(QStringLiteral("Ops"), root));
    onDevice(deviceB);
    await(bob->createSecureCode({.name = QStringLiteral("Door"), .code = QStringLiteral("4321"), .parentID = root}));
    EXPECT_EQ(opened(bob, sv)->content().lastElementID, 3);
    const Json afterReplay = serverSharedContent(opened(bob, sv));
    ASSERT_EQ(afterReplay.at("secureCodeList").size(), 1u);
    EXPECT_EQ(afterReplay.at("secureCodeList")[0].at("id"), "3");
    EXPECT_EQ(afterReplay.at("folderList")[0].at("id"), "2");

    // Bob changes the password and synchronises; Alice sees it, with one history entry per password.
    await(bob->editInternetAccountPassword(stateID(sv, QStringLiteral("1")), QStringLiteral("pw-2")));
    await(bob->synchroniseChangesOf(stateID(sv, QStringLiteral("1"))));
    onDevice(deviceA);
    await(alice->launchFullSynchro());
    EXPECT_EQ(accountNamed(alice, QStringLiteral("Mail"))->password, QStringLiteral("pw-2"));
    EXPECT_EQ(historyEntries(opened(alice, sv), QStringLiteral("pw-1")), 1);
    EXPECT_EQ(historyEntries(opened(alice, sv), QStringLiteral("pw-2")), 1);
    // The server's views get names, logins and bare origins, never a password.
    for (const QByteArray& body : server.bodiesOf(QStringLiteral("update-shared-vault-data"))) {
        EXPECT_FALSE(body.contains("pw-1"));
        EXPECT_FALSE(body.contains("pw-2"));
        EXPECT_FALSE(body.contains("inbox"));
    }

    // Alice moves the account back out: hers again, gone from the shared vault for Bob too.
    await(alice->moveInternetAccount(stateID(sv, QStringLiteral("1")), kRootFolderId));
    EXPECT_EQ(namesOf(serverContent(test::kEmail, test::kPassword)), QStringList{QStringLiteral("Mail")});
    EXPECT_FALSE(idOf(alice, QStringLiteral("Mail")).contains(QLatin1Char('/')));
    onDevice(deviceB);
    await(bob->launchFullSynchro());
    EXPECT_EQ(accountNamed(bob, QStringLiteral("Mail")), nullptr);
    EXPECT_TRUE(serverSharedContent(opened(bob, sv)).at("internetAccountList").empty());

    // Rights: the last manager cannot give up the right; once Bob manages too, Alice can.
    onDevice(deviceA);
    const QList<ProSharedVaultRecipientWithEmail> members = await(alice->getRecipientsForSharedVaults(sv));
    ASSERT_EQ(members.size(), 2);
    const auto idFor = [&members](const QString& email) {
        return std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.email == email; })->id;
    };
    EXPECT_THROW(
        await(ProSharedVaultMethods::updateRecipientRightsOnSharedVault(alice, idFor(test::kEmail), sv, false)),
        LastManagerException);
    EXPECT_TRUE(opened(alice, sv)->isManager());
    await(ProSharedVaultMethods::updateRecipientRightsOnSharedVault(alice, idFor(kBob), sv, true));
    await(ProSharedVaultMethods::updateRecipientRightsOnSharedVault(alice, idFor(test::kEmail), sv, false));
    EXPECT_FALSE(opened(alice, sv)->isManager());

    // Alice leaves (looked up by her address): the shared vault is gone from her vault only.
    await(ProSharedVaultMethods::leaveSharedVault(alice, sv));
    EXPECT_FALSE(alice->sharedVault(sv));
    onDevice(deviceB);
    EXPECT_EQ(await(bob->getRecipientsForSharedVaults(sv)).size(), 1);
}

TEST_F(ProSharedVaultTest, APassLosesNothingQueuedAndAppliesEachChangeOnce)
{
    auto [index, alice] = newVault(deviceA, test::kEmail, test::kPassword);
    const std::int64_t sv = await(ProSharedVaultMethods::createSharedFolder(alice, QStringLiteral("Solo")));
    const auto shared = opened(alice, sv);
    await(alice->createInternetAccount({.name = QStringLiteral("Mail"),
                                        .login = QStringLiteral("me"),
                                        .password = QStringLiteral("pw-1"),
                                        .parentID = stateID(sv, kRootFolderId)}));
    const QString mail = stateID(sv, QStringLiteral("1"));

    // A password change whose upload fails once: applied once when the next pass succeeds.
    await(alice->editInternetAccountPassword(mail, QStringLiteral("pw-2")));
    server.injectOnce(QStringLiteral("update-shared-vault-data"), 500, R"({"error":"boom"})");
    EXPECT_ANY_THROW(await(alice->launchProSharedVaultSynchro(sv)));
    EXPECT_EQ(shared->pendingEvents().size(), 1);
    await(alice->launchProSharedVaultSynchro(sv));
    EXPECT_TRUE(shared->pendingEvents().isEmpty());
    EXPECT_EQ(historyEntries(shared, QStringLiteral("pw-2")), 1);
    const Json stored = serverSharedContent(shared);
    int stored2 = 0;
    for (const Json& entry : stored.at("passwordHistory")) {
        stored2 += entry.at("password") == "pw-2" ? 1 : 0;
    }
    EXPECT_EQ(stored2, 1);

    // A rename queued while the pass waits for the upload's answer stays for the next pass.
    await(alice->editInternetAccountLogin(mail, QStringLiteral("first")));
    server.delayOnce(QStringLiteral("update-shared-vault-data"), 300);
    const int uploadsBefore = server.callCount(QStringLiteral("update-shared-vault-data"));
    auto pass = alice->launchProSharedVaultSynchro(sv);
    bool addedDuringUpload = false;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (server.callCount(QStringLiteral("update-shared-vault-data")) > uploadsBefore) {
            shared->addPendingEvent(
                InternetAccountNameEditionEvent{.elId = QStringLiteral("1"), .name = QStringLiteral("Renamed")});
            addedDuringUpload = true;
            poll.stop();
        }
    });
    poll.start();
    await(std::move(pass));
    ASSERT_TRUE(addedDuringUpload);
    ASSERT_EQ(shared->pendingEvents().size(), 1);
    EXPECT_EQ(serverSharedContent(shared).at("internetAccountList")[0].at("login"), "first");
    EXPECT_EQ(shared->content().internetAccountList[0].name, QStringLiteral("Renamed")) << "shown meanwhile";
    await(alice->launchProSharedVaultSynchro(sv));
    EXPECT_TRUE(shared->pendingEvents().isEmpty());
    EXPECT_EQ(serverSharedContent(shared).at("internetAccountList")[0].at("name"), "Renamed");

    // Two passes started together run one after the other: one upload, no refusal.
    await(alice->editInternetAccountLogin(mail, QStringLiteral("second")));
    server.clearCalls();
    auto first = alice->launchProSharedVaultSynchro(sv);
    auto second = alice->launchProSharedVaultSynchro(sv);
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(server.callCount(QStringLiteral("update-shared-vault-data")), 1);
    EXPECT_EQ(serverSharedContent(shared).at("internetAccountList")[0].at("login"), "second");

    // Renamed, then deleted: the offline copy follows.
    await(ProSharedVaultMethods::renameSharedVault(alice, sv, QStringLiteral("Solo 2")));
    EXPECT_EQ(json::readString(json::parse(server.sharedVaultJson(int(sv))), "name"), QStringLiteral("Solo 2"));
    await(ProSharedVaultMethods::deleteSharedVault(alice, sv));
    EXPECT_FALSE(alice->sharedVault(sv));
    EXPECT_TRUE(server.sharedVaultJson(int(sv)).isEmpty());
}

TEST_F(ProSharedVaultTest, ASharedCredentialIsSharedAndUnsharedOnItsOwn)
{
    auto [index, alice] = newVault(deviceA, test::kEmail, test::kPassword);
    await(alice->createFolder(QStringLiteral("Work"), kRootFolderId));
    QString work;
    for (const FolderState& folder : alice->unlockedState()->folders) {
        work = folder.name == QStringLiteral("Work") ? folder.id : work;
    }
    await(alice->createSecureCode({.name = QStringLiteral("Alarm"), .code = QStringLiteral("1234"), .parentID = work}));
    const QString code = alice->unlockedState()->secureCodes.at(0).id;

    await(ProSharedVaultMethods::setupSharedVaultWithUniqueElement(
        alice, ProSharedVaultMethods::SharedCredentialKind::secureCode, code, work));
    ASSERT_EQ(alice->sharedVaultOrchestrators().size(), 1u);
    const auto shared =
        std::dynamic_pointer_cast<ProSharedVaultOrchestrator>(alice->sharedVaultOrchestrators()[0].second);
    EXPECT_EQ(shared->name(), QStringLiteral("-"));
    EXPECT_TRUE(shared->content().isOneElementVault.value_or(false));
    const SecureCodeState sharedCode = alice->unlockedState()->secureCodes.at(0);
    EXPECT_TRUE(sharedCode.isShared());
    EXPECT_TRUE(sharedCode.isOneElementSharedVault);
    EXPECT_EQ(sharedCode.parentID, work) << "shown where it was";

    await(ProSharedVaultMethods::unshareSharedElement(alice, ProSharedVaultMethods::SharedCredentialKind::secureCode,
                                                      sharedCode.id, work));
    EXPECT_TRUE(alice->sharedVaultOrchestrators().empty());
    const SecureCodeState back = alice->unlockedState()->secureCodes.at(0);
    EXPECT_FALSE(back.isShared());
    EXPECT_EQ(back.parentID, work);
    EXPECT_EQ(back.name, QStringLiteral("Alarm"));
}

// Once its shared vault is made, sharing a credential is a change kept on this device: a server
// that goes away right after the creation leaves the credential shared here and waiting to be sent
// (its fate says so), never a share to try again that would make a second shared vault.
TEST_F(ProSharedVaultTest, ACredentialSharedAsTheServerGoesAwayIsKeptAndSharedOnce)
{
    auto [index, alice] = newVault(deviceA, test::kEmail, test::kPassword);
    await(alice->createInternetAccount({.name = QStringLiteral("Mail"),
                                        .login = QStringLiteral("me"),
                                        .password = QStringLiteral("pw"),
                                        .parentID = kRootFolderId}));
    resetSyncIndicator();
    server.becomeUnreachableAfter(QStringLiteral("create-shared-vault"));

    const ChangeFate fate = await(ProSharedVaultMethods::setupSharedVaultWithUniqueElement(
        alice, ProSharedVaultMethods::SharedCredentialKind::internetAccount, idOf(alice, QStringLiteral("Mail")),
        kRootFolderId));
    EXPECT_FALSE(fate.isSent());
    EXPECT_FALSE(fate.refusedByServer());
    ASSERT_EQ(alice->sharedVaultOrchestrators().size(), 1u);
    const auto shared = opened(alice, alice->sharedVaultOrchestrators()[0].first);
    ASSERT_TRUE(shared);
    const InternetAccountState* seen = accountNamed(alice, QStringLiteral("Mail"));
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->isShared());
    EXPECT_EQ(seen->parentID, kRootFolderId) << "shown where it was";
    reporter->reports.clear(); // the pushes that could not reach the server are reported, as they should be

    // Back online, the next synchronisation sends that one shared vault with the credential in it.
    server.setUnreachable(false);
    await(alice->synchroniseChanges(true));
    EXPECT_TRUE(shared->pendingEvents().isEmpty());
    EXPECT_TRUE(alice->pendingEvents().isEmpty());
    EXPECT_EQ(server.callCount(QStringLiteral("create-shared-vault")), 1);
    EXPECT_EQ(namesOf(serverSharedContent(shared)), QStringList{QStringLiteral("Mail")});
    EXPECT_FALSE(namesOf(serverContent(test::kEmail, test::kPassword)).contains(QStringLiteral("Mail")));
    ASSERT_EQ(alice->unlockedState()->internetAccounts.size(), 1);
    EXPECT_TRUE(alice->unlockedState()->internetAccounts.at(0).isShared());
}

// An un-share while the server cannot be reached is made once, here: the credential is back in
// the vault and its shared vault gone from this device, the fate saying the change waits to be
// sent (never a failure the screen would offer again). It survives a lock, and once the server is
// back the credential is there once and the emptied shared vault is deleted, not left behind.
TEST_F(ProSharedVaultTest, AnUnshareWhileTheServerIsAwayIsMadeOnceAndFinishedLater)
{
    auto [index, alice] = newVault(deviceA, test::kEmail, test::kPassword);
    // Opened again: the offline copy holds the server's data from now on.
    await(alice->lock());
    ASSERT_TRUE(unlock(index, {test::kPassword}).opened);
    const std::int64_t sharedId = shareMail(alice);
    ASSERT_FALSE(server.sharedVaultJson(int(sharedId)).isEmpty());

    server.setUnreachable(true);
    const ChangeFate fate = unshareMail(alice);
    EXPECT_FALSE(fate.isSent());
    EXPECT_FALSE(fate.refusedByServer());
    EXPECT_TRUE(alice->sharedVaultOrchestrators().empty());
    ASSERT_EQ(alice->unlockedState()->internetAccounts.size(), 1);
    EXPECT_FALSE(alice->unlockedState()->internetAccounts.at(0).isShared());

    // Kept through a lock, and opened again from the offline copy as un-shared.
    await(alice->lock());
    ASSERT_TRUE(unlock(index, {test::kPassword}).opened);
    EXPECT_TRUE(alice->sharedVaultOrchestrators().empty());
    ASSERT_EQ(alice->unlockedState()->internetAccounts.size(), 1);
    EXPECT_FALSE(alice->unlockedState()->internetAccounts.at(0).isShared());
    reporter->reports.clear(); // the pushes that could not reach the server are reported

    // The server back: the credential once in the vault, the shared vault deleted there.
    server.setUnreachable(false);
    EXPECT_TRUE(await(alice->synchroniseChanges(true)).isSent());
    EXPECT_EQ(namesOf(serverContent(test::kEmail, test::kPassword)).count(QStringLiteral("Mail")), 1);
    EXPECT_TRUE(server.sharedVaultJson(int(sharedId)).isEmpty());
    EXPECT_TRUE(alice->sharedVaultOrchestrators().empty());
    ASSERT_EQ(alice->unlockedState()->internetAccounts.size(), 1);
    await(alice->lock());
    ASSERT_TRUE(unlock(index, {test::kPassword}).opened);
    EXPECT_TRUE(alice->sharedVaultOrchestrators().empty());
    EXPECT_EQ(alice->unlockedState()->internetAccounts.size(), 1);
}

// The server takes the upload of a credential made in a shared vault, but its answer is lost; the
// credential is then edited while the server is away. The creation is known by the element its
// upload carried: once on the server and here, edited, whether the edit is sent in the session or
// after a lock (the kept queue replayed over the server's copy).
TEST_F(ProSharedVaultTest, ACreationWhoseAnswerWasLostIsMadeOnceInItsSharedVault)
{
    for (const bool lockedMeanwhile : {false, true}) {
        SCOPED_TRACE(lockedMeanwhile ? "locked before the server is back" : "in the session");
        const QString email =
            lockedMeanwhile ? QStringLiteral("locked@org.example") : QStringLiteral("open@org.example");
        auto [index, alice] = newVault(deviceA, email, test::kPassword);
        await(alice->lock());
        ASSERT_TRUE(unlock(index, {test::kPassword}).opened);
        const std::int64_t sv = await(ProSharedVaultMethods::createSharedFolder(alice, QStringLiteral("Team")));
        server.loseNextReply(QStringLiteral("update-shared-vault-data"));
        EXPECT_FALSE(await(alice->createInternetAccount({.name = QStringLiteral("Mail"),
                                                         .login = QStringLiteral("me"),
                                                         .password = QStringLiteral("pw"),
                                                         .parentID = stateID(sv, kRootFolderId)}))
                         .isSent());
        ASSERT_EQ(namesOf(serverSharedContent(opened(alice, sv))), QStringList{QStringLiteral("Mail")});

        server.setUnreachable(true);
        opened(alice, sv)->addPendingEvent(
            InternetAccountLoginEditionEvent{.elId = QStringLiteral("1"), .login = QStringLiteral("new login")});
        EXPECT_FALSE(await(alice->synchroniseChanges(true)).isSent());
        if (lockedMeanwhile) {
            await(alice->lock());
            server.setUnreachable(false);
            ASSERT_TRUE(unlock(index, {test::kPassword}).opened);
        } else {
            server.setUnreachable(false);
            EXPECT_TRUE(await(alice->synchroniseChanges(true)).isSent());
        }
        const Json onServer = serverSharedContent(opened(alice, sv));
        EXPECT_EQ(namesOf(onServer), QStringList{QStringLiteral("Mail")});
        EXPECT_EQ(onServer.at("internetAccountList")[0].at("login"), "new login");
        EXPECT_TRUE(opened(alice, sv)->pendingEvents().isEmpty());
        await(alice->lock());
        ASSERT_TRUE(unlock(index, {test::kPassword}).opened);
        EXPECT_EQ(alice->unlockedState()->internetAccounts.size(), 1);
        await(alice->lock());
        reporter->reports.clear();
    }
}

// A colleague withdrew Alice's manager right while her vault was open: the server refuses to delete
// the shared vault her un-share empties. The un-share is refused with the server's reason and taken
// back: the credential stays in its shared vault, once, for her and for the colleague, and still
// after a lock.
TEST_F(ProSharedVaultTest, AnUnshareWhoseDeletionTheServerRefusesIsTakenBack)
{
    auto [bobIndex, bob] = newVault(deviceB, kBob, kBobPassword);
    await(bob->lock());
    auto [index, alice] = newVault(deviceA, test::kEmail, test::kPassword);
    const std::int64_t sv = shareMail(alice);
    const QString key = opened(alice, sv)->secretKey();
    await(ProSharedVaultMethods::inviteRecipientToSharedVault(alice, sv, kBob));
    const QList<ProSharedVaultRecipientWithEmail> members = await(alice->getRecipientsForSharedVaults(sv));
    const auto idFor = [&members](const QString& email) {
        return std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.email == email; })->id;
    };
    await(ProSharedVaultMethods::updateRecipientRightsOnSharedVault(alice, idFor(kBob), sv, true));
    onDevice(deviceB);
    ASSERT_TRUE(unlock(bobIndex, {kBobPassword}).opened);
    await(ProSharedVaultMethods::updateRecipientRightsOnSharedVault(bob, idFor(test::kEmail), sv, false));

    onDevice(deviceA);
    EXPECT_THROW(unshareMail(alice), UnexpectedApiResult);
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "after a lock" : "at once");
        ASSERT_EQ(alice->unlockedState()->internetAccounts.size(), 1);
        EXPECT_TRUE(alice->unlockedState()->internetAccounts.at(0).isShared());
        EXPECT_FALSE(namesOf(serverContent(test::kEmail, test::kPassword)).contains(QStringLiteral("Mail")));
        EXPECT_EQ(namesOf(serverSharedContent(sv, key)), QStringList{QStringLiteral("Mail")});
        EXPECT_FALSE(alice->holdsUnsentChanges());
        await(alice->lock());
        ASSERT_TRUE(unlock(index, {test::kPassword}).opened);
    }
    onDevice(deviceB);
    await(bob->launchFullSynchro());
    ASSERT_EQ(bob->unlockedState()->internetAccounts.size(), 1);
    EXPECT_TRUE(bob->unlockedState()->internetAccounts.at(0).isShared());
}

// An un-share cut between the upload of the vault and the deletion of its shared vault, then a
// lock. Where the organisation allows its data on the device, the deletion is kept and made at the
// next unlock: the credential in the vault, once. Where it does not, the un-share lived in memory
// only, as its outcome said, and the lock lost it: the next unlock finds its first half on the
// server and takes it back, the credential in its shared vault, once.
TEST_F(ProSharedVaultTest, AnUnshareCutInHalfThenLockedEndsWithOneCopy)
{
    for (const bool allowedOffline : {true, false}) {
        SCOPED_TRACE(allowedOffline ? "offline use allowed" : "offline use forbidden");
        server.setAllowedOffline(allowedOffline);
        const QString email =
            allowedOffline ? QStringLiteral("kept@org.example") : QStringLiteral("memory@org.example");
        auto [index, alice] = newVault(deviceA, email, test::kPassword);
        const std::int64_t sv = shareMail(alice);
        const QString key = opened(alice, sv)->secretKey();

        server.becomeUnreachableAfter(QStringLiteral("update-vault-data"));
        const ChangeFate fate = unshareMail(alice);
        EXPECT_FALSE(fate.isSent());
        EXPECT_EQ(fate.onlyInMemory(), !allowedOffline);
        ASSERT_TRUE(namesOf(serverContent(email, test::kPassword)).contains(QStringLiteral("Mail")));
        await(alice->lock());
        server.setUnreachable(false);
        for (int unlocks = 0; unlocks < 2; ++unlocks) {
            ASSERT_TRUE(unlock(index, {test::kPassword}).opened);
            ASSERT_EQ(alice->unlockedState()->internetAccounts.size(), 1);
            EXPECT_EQ(alice->unlockedState()->internetAccounts.at(0).isShared(), !allowedOffline);
            EXPECT_EQ(namesOf(serverContent(email, test::kPassword)).contains(QStringLiteral("Mail")), allowedOffline);
            EXPECT_EQ(server.sharedVaultJson(int(sv)).isEmpty(), allowedOffline);
            if (!allowedOffline) {
                EXPECT_EQ(namesOf(serverSharedContent(sv, key)), QStringList{QStringLiteral("Mail")});
            }
            await(alice->lock());
        }
        reporter->reports.clear();
    }
}

// A lock while a shared vault's pass waits for the server's copy, the old session's end never
// reaching the server: the lock dropped the queues before the pass could keep its upload's
// creation as sent, so the upload must not leave. Left, it made the credential once there and
// the next unlock, replaying the file kept before, made it a second time.
TEST_F(ProSharedVaultTest, ASharedVaultPassCutByALockLeavesNothingToMakeTwice)
{
    auto [index, alice] = newVault(deviceA, test::kEmail, test::kPassword);
    await(alice->lock());
    ASSERT_TRUE(unlock(index, {test::kPassword}).opened);
    const std::int64_t sv = await(ProSharedVaultMethods::createSharedFolder(alice, QStringLiteral("Team")));
    const QString key = opened(alice, sv)->secretKey();
    server.setUnreachable(true);
    EXPECT_FALSE(await(alice->createInternetAccount({.name = QStringLiteral("Mail"),
                                                     .login = QStringLiteral("me"),
                                                     .password = QStringLiteral("pw"),
                                                     .parentID = stateID(sv, kRootFolderId)}))
                     .isSent());
    server.setUnreachable(false);

    server.delayOnce(QStringLiteral("get-shared-vault-data"), 300);
    server.injectOnce(QStringLiteral("disconnect"), 500, R"({"error":"boom"})");
    server.delayOnce(QStringLiteral("disconnect"), 1000);
    std::optional<QCoro::Task<void>> locking;
    QTimer::singleShot(100, [&] { locking.emplace(alice->lock()); });
    EXPECT_ANY_THROW(await(alice->launchProSharedVaultSynchro(sv)));
    ASSERT_TRUE(locking);
    await(std::move(*locking));
    reporter->reports.clear();

    for (int unlocks = 0; unlocks < 2; ++unlocks) {
        ASSERT_TRUE(unlock(index, {test::kPassword}).opened);
        EXPECT_EQ(namesOf(serverSharedContent(sv, key)), QStringList{QStringLiteral("Mail")});
        EXPECT_EQ(alice->unlockedState()->internetAccounts.size(), 1);
        await(alice->lock());
    }
}

// An un-share cut between the upload of the vault and the deletion of its shared vault, which
// this device keeps to finish; meanwhile another device of the user opens the vault, finds the
// credential twice and takes the un-share back (the vault's copy deleted, one copy, shared). The
// kept deletion, sent then, would take the credential from everywhere: the shared vault stays.
TEST_F(ProSharedVaultTest, AnUnshareTakenBackOnAnotherDeviceKeepsItsSharedVault)
{
    auto [index, alice] = newVault(deviceA, test::kEmail, test::kPassword);
    const std::int64_t sv = shareMail(alice);
    const QString key = opened(alice, sv)->secretKey();
    server.becomeUnreachableAfter(QStringLiteral("update-vault-data"));
    EXPECT_FALSE(unshareMail(alice).isSent());
    server.setUnreachable(false);

    onDevice(deviceB);
    const std::int64_t indexB = enrol(test::kEmail);
    ASSERT_TRUE(unlock(indexB, {test::kPassword}).opened);
    const auto onB = vault(indexB);
    ASSERT_EQ(onB->unlockedState()->internetAccounts.size(), 1);
    EXPECT_TRUE(onB->unlockedState()->internetAccounts.at(0).isShared());
    ASSERT_FALSE(namesOf(serverContent(test::kEmail, test::kPassword)).contains(QStringLiteral("Mail")));
    await(onB->lock());

    onDevice(deviceA);
    await(alice->synchroniseChanges(true));
    reporter->reports.clear();
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "after a lock" : "at once");
        ASSERT_FALSE(server.sharedVaultJson(int(sv)).isEmpty());
        EXPECT_EQ(namesOf(serverSharedContent(sv, key)), QStringList{QStringLiteral("Mail")});
        EXPECT_FALSE(namesOf(serverContent(test::kEmail, test::kPassword)).contains(QStringLiteral("Mail")));
        ASSERT_EQ(alice->unlockedState()->internetAccounts.size(), 1);
        EXPECT_TRUE(alice->unlockedState()->internetAccounts.at(0).isShared());
        EXPECT_FALSE(alice->holdsUnsentChanges());
        await(alice->lock());
        ASSERT_TRUE(unlock(index, {test::kPassword}).opened);
    }
}

TEST(ProSharedVaultOpening, AKeyOrContentThatDoesNotOpenIsRefusedWithItsReason)
{
    test::await(VornalisCryptographyV2::init());
    auto reporter = test::RecordingReporter::install();
    const Base64KeyPair mine = VornalisCryptographyV2::generateEncryptionKeyPair();
    const Base64KeyPair other = VornalisCryptographyV2::generateEncryptionKeyPair();
    const QString key = QString::fromLatin1(VornalisCryptographyV2::generateSecretKeyForEncryption().toBase64());
    const QString content = QString::fromUtf8(RawProSharedVaultContent::empty(true).toUtf8());
    ProSharedVaultRemoteData record{
        7,
        QStringLiteral("Team"),
        false,
        VornalisCryptographyV2::encryptWithSecretKey(content, QByteArray::fromBase64(key.toLatin1())),
        VornalisCryptographyV2::encryptWithPublicKey(key, other.publicKey),
        QStringLiteral("t1")};
    try {
        ProSharedVaultOrchestrator::fromRemoteData(record, mine);
        ADD_FAILURE() << "opened with another key pair";
    } catch (const SharedVaultSecretKeyDecryptionError& e) {
        EXPECT_EQ(e.sharedVaultId(), QStringLiteral("7"));
    }
    EXPECT_EQ(ProSharedVaultOrchestrator::fromRemoteData(record, other)->content().isOneElementVault, true);

    record.encryptedData =
        VornalisCryptographyV2::encryptWithSecretKey(content, VornalisCryptographyV2::generateSecretKeyForEncryption());
    EXPECT_THROW(ProSharedVaultOrchestrator::fromRemoteData(record, other), UnableToDecryptProSharedVaultException);
    ServiceLocator::instance().reset();
}

} // namespace vornalis::test
