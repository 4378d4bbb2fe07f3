// Synchronisation of organisation vaults: optimistic uploads, the replay of queued changes on a
// newer download, lost replies, events that cannot be applied, session renewal, shared vaults.
#include "pro_engine_fixture.h"

#include <nlohmann/json.hpp>

namespace vornalis::test {
namespace {

// Each test drives real orchestrators against the fixture's server; onDevice switches which device
// the following enrol, unlock and vault calls act for, so an orchestrator kept in a variable can
// be used again after switching back.
class ProSynchroTest : public ProEngineTest {
protected:
    // Leaves the vault's index in the member, so a test can lock the vault and unlock the same one
    // later. The check is EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    std::shared_ptr<ProVaultOrchestrator> openNewVault()
    {
        index = enrol(kEmail);
        EXPECT_TRUE(unlock(index, {}, kPassword).opened);
        return vault(index);
    }
    // The identifier is read from the content as it stands after the events queued before, so
    // successive calls give distinct ones: A1, A2 and A3 get 1, 2 and 3.
    static void add(const std::shared_ptr<ProVaultOrchestrator>& v, const QString& name)
    {
        v->queueEvent(newAccount(v->content()->nextElementID(), name));
    }
    // Reads the identifiers in list order from what the server holds, not from an orchestrator's
    // memory, so renumbering and duplicates show. A content without the list throws and fails the
    // test.
    QStringList idsOnServer()
    {
        QStringList ids;
        const Json content = serverContent(kEmail, kPassword);
        for (const Json& account : content.at("internetAccountList")) {
            ids.append(QString::fromStdString(account.at("id").get<std::string>()));
        }
        return ids;
    }
    std::int64_t index = 0;
};

TEST_F(ProSynchroTest, OutdatedUploadDownloadsReplaysTheQueueAndUploadsOnce)
{
    const auto onA = openNewVault();
    for (const char* name : {"A1", "A2", "A3"}) {
        add(onA, QString::fromLatin1(name));
    }
    await(onA->launchProVaultSynchro());

    // A second device of the same user, opened on the same data.
    onDevice(deviceB);
    const std::int64_t indexB = enrol(kEmail);
    ASSERT_TRUE(unlock(indexB, {kPassword}).opened);
    const auto onB = vault(indexB);
    ASSERT_EQ(onB->content()->lastElementIndex, 3);
    // Device B last saw index 3, so X takes "4" here and Y takes "5". Both are provisional: A4,
    // made on the other device, also takes "4".
    const QString x = onB->content()->nextElementID();
    onB->queueEvent(newAccount(x, QStringLiteral("X")));
    add(onB, QStringLiteral("Y"));
    // The rename names X by its provisional "4". After the download that identifier belongs to A4,
    // so the replay has to carry the rename over to X's new "5"; otherwise A4 would end up
    // renamed.
    onB->queueEvent(
        InternetAccountNameEditionEvent{.elId = x, .name = QStringLiteral("X renamed"), .date = DateTime::now()});

    // Meanwhile the first device uploads a newer version.
    onDevice(deviceA);
    add(onA, QStringLiteral("A4"));
    await(onA->launchProVaultSynchro());

    onDevice(deviceB);
    // Counting restarts here, so the figures below cover device B's synchronisation alone.
    server.clearCalls();
    await(onB->launchProVaultSynchroThenRefreshState());
    EXPECT_EQ(server.callCount(QStringLiteral("get-vault-data")), 1);
    // The first upload is refused because A4 made it outdated; the second carries the merged
    // content after the single download.
    EXPECT_EQ(server.callCount(QStringLiteral("update-vault-data")), 2);
    const Json content = serverContent(kEmail, kPassword);
    EXPECT_EQ(namesOf(content), (QStringList{"A1", "A2", "A3", "A4", "X renamed", "Y"}));
    // A4 keeps "4" since it reached the server first; X moves from "4" to "5" and Y from "5" to
    // "6", which leaves 7 as the next free identifier.
    EXPECT_EQ(idsOnServer(), (QStringList{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(content.at("lastElementIndex").get<int>(), 6);
    EXPECT_TRUE(onB->pendingEvents().isEmpty());
    EXPECT_EQ(onB->content()->nextElementID(), QStringLiteral("7"));
    // The statistics sent describe what was uploaded: the merged content.
    const Json sent = Json::parse(server.bodiesOf(QStringLiteral("update-vault-data")).last().toStdString());
    EXPECT_EQ(sent.at("vaultStats").at("nbAccounts").get<int>(), 6);
    EXPECT_EQ(onB->unlockedState()->internetAccounts.size(), 6);
}

TEST_F(ProSynchroTest, AnUploadWhoseReplyWasLostIsNotCreatedTwice)
{
    const auto opened = openNewVault();
    add(opened, QStringLiteral("Sent once"));
    // The server stores the upload but the client sees a failure, so the creation is both on the
    // server and still in the queue.
    server.loseNextReply(QStringLiteral("update-vault-data"));
    EXPECT_ANY_THROW(await(opened->launchProVaultSynchro()));
    ASSERT_EQ(opened->pendingEvents().size(), 1);
    EXPECT_EQ(namesOf(serverContent(kEmail, kPassword)), QStringList{QStringLiteral("Sent once")});

    add(opened, QStringLiteral("Next"));
    await(opened->launchProVaultSynchro());
    // Replaying the queue blindly would give "Sent once" twice and a third identifier. The
    // creation already on the server has to be recognised, while "Next" is still added.
    EXPECT_EQ(namesOf(serverContent(kEmail, kPassword)), (QStringList{"Sent once", "Next"}));
    EXPECT_EQ(idsOnServer(), (QStringList{"1", "2"}));
    EXPECT_TRUE(opened->pendingEvents().isEmpty());
}

TEST_F(ProSynchroTest, ASecondOutdatedAnswerKeepsTheQueueForTheNextSynchronisation)
{
    const auto opened = openNewVault();
    add(opened, QStringLiteral("Kept"));
    server.injectOnce(QStringLiteral("update-vault-data"), 409, R"({"error":"outdated"})");
    // Two refusals are needed: the first is absorbed by the download and the second attempt, the
    // second one reaches the caller as the exception. The later synchronisation meets no injected
    // answer and goes through.
    server.injectOnce(QStringLiteral("update-vault-data"), 409, R"({"error":"outdated"})");
    EXPECT_THROW(await(opened->launchProVaultSynchro()), OutdatedDataException);
    EXPECT_EQ(opened->pendingEvents().size(), 1);
    await(opened->launchProVaultSynchro());
    EXPECT_EQ(namesOf(serverContent(kEmail, kPassword)), QStringList{QStringLiteral("Kept")});
}

TEST_F(ProSynchroTest, AnEventThatCannotBeAppliedIsReportedAndDropped)
{
    const auto opened = openNewVault();
    // The event that fails is queued ahead of a valid one, to show that it neither blocks what
    // follows nor stays in the queue to fail again.
    opened->queueEvent(TrustedContactAdditionEvent{
        .contactRelationshipID = QStringLiteral("c"), .name = QStringLiteral("n"), .secretKey = QStringLiteral("k")});
    add(opened, QStringLiteral("After"));
    await(opened->launchProVaultSynchro());
    EXPECT_TRUE(opened->pendingEvents().isEmpty());
    EXPECT_EQ(namesOf(serverContent(kEmail, kPassword)), QStringList{QStringLiteral("After")});
    EXPECT_TRUE(reporter->reported(QStringLiteral("ProSynchro._launchProVaultSynchro")));
}

TEST_F(ProSynchroTest, NewerDataWithAnEmptyQueueIsAdoptedWithoutUpload)
{
    const auto onA = openNewVault();
    onDevice(deviceB);
    const std::int64_t indexB = enrol(kEmail);
    ASSERT_TRUE(unlock(indexB, {kPassword}).opened);
    add(vault(indexB), QStringLiteral("From B"));
    await(vault(indexB)->launchProVaultSynchro());

    onDevice(deviceA);
    server.clearCalls();
    await(onA->launchFullSynchro());
    EXPECT_EQ(server.callCount(QStringLiteral("update-vault-data")), 1); // refused as outdated
    EXPECT_EQ(onA->unlockedState()->internetAccounts.size(), 1);
    // The adopted version's date must match the server's, or the next upload from this device
    // would start from a stale version.
    EXPECT_EQ(*onA->lastUpdatedAt(), server.lastUpdatedAt(kEmail));
    // With nothing changed offline, nothing is sent at all.
    server.clearCalls();
    await(onA->launchFullSynchro(true));
    EXPECT_TRUE(server.calls().isEmpty());
}

TEST_F(ProSynchroTest, ConcurrentExpiredSessionsShareOneReauthentication)
{
    const auto opened = openNewVault();
    server.expireAllSessions();
    const int before = server.successfulAuthentications();
    add(opened, QStringLiteral("While renewing"));
    // QCoro tasks start running when they are created, so the three requests are under way
    // together with expired sessions before the first await. Awaiting each in turn here would let
    // the first renew the session for the others.
    auto devices = opened->getAuthorizedDevices();
    auto sites = opened->getUrlList();
    auto synchronising = opened->launchFullSynchro();
    EXPECT_EQ(await(std::move(devices)).size(), 1);
    EXPECT_EQ(await(std::move(sites)).size(), 1);
    await(std::move(synchronising));
    EXPECT_EQ(server.successfulAuthentications(), before + 1);
    EXPECT_EQ(namesOf(serverContent(kEmail, kPassword)), QStringList{QStringLiteral("While renewing")});
}

TEST_F(ProSynchroTest, ASynchronisationOfALockedVaultSendsNothing)
{
    const auto opened = openNewVault();
    await(opened->lock());
    server.clearCalls();
    await(opened->launchFullSynchro());
    EXPECT_TRUE(server.calls().isEmpty());
    EXPECT_FALSE(opened->isUnlocked());
}

// --- Shared vaults, through a stand-in of the shared-vault subsystem -------------------------------

class StubSharedVault : public ProSharedVault {
public:
    explicit StubSharedVault(ProSharedVaultRemoteData record) : m_record(std::move(record)) {}
    std::int64_t id() const override { return m_record.id; }
    QString name() const override { return m_record.name; }
    bool isManager() const override { return m_record.isManager; }
    // Gives the vault one folder placed under the user's root, which is the single folder the test
    // finds in the unlocked state.
    ProSharedVaultState buildState() const override
    {
        ProSharedVaultState state;
        state.rootFolder.id = stateID(m_record.id, kRootFolderId);
        state.rootFolder.name = m_record.name;
        state.rootFolder.parentID = kRootFolderId;
        state.rootFolder.isSharedVault = true;
        return state;
    }
    QList<PasswordHistoryEntry> passwordHistory() const override { return {}; }
    QString nextElementID() override { return QStringLiteral("1"); }
    void addPendingEvent(VornalisEvent) override {}
    // Counts the call and finishes at once, without using the API or the callback, so the test
    // sees how often the orchestrator asks for a pass.
    QCoro::Task<void> synchroniseSharedVault(std::shared_ptr<VornalisProApi>, QMap<QString, int>,
                                             std::function<QCoro::Task<void>(bool)>) override
    {
        ++passes;
        co_return;
    }
    ProSharedVaultRemoteData getCachableSharedVaultData() const override { return m_record; }
    int passes = 0;

private:
    ProSharedVaultRemoteData m_record;
};

class StubSharedVaultServices : public ProSharedVaultServices {
public:
    // The record's name picks the outcome. Failures throw before the push, so opened holds just
    // the vaults that did open, with their concrete type so that a test can read passes.
    std::shared_ptr<ProSharedVault> fromRemoteData(const ProSharedVaultRemoteData& record,
                                                   const Base64KeyPair&) override
    {
        if (record.name == QLatin1String("unreadable")) {
            throw UnableToDecryptProSharedVaultException(record.id, record.name);
        }
        if (record.name == QLatin1String("sealed elsewhere")) {
            throw SharedVaultSecretKeyDecryptionError(QString::number(record.id));
        }
        opened.push_back(std::make_shared<StubSharedVault>(record));
        return opened.back();
    }
    std::vector<std::shared_ptr<StubSharedVault>> opened;
};

TEST_F(ProSynchroTest, SharedVaultsThatDoNotOpenAreToldAndTheUserStaysAMember)
{
    auto services = std::make_shared<StubSharedVaultServices>();
    installProSharedVaultServices(services);
    const auto opened = openNewVault();
    for (const char* name : {"readable", "unreadable", "sealed elsewhere"}) {
        // The data and key are never decrypted, since the stub looks at the name; plain words are
        // enough.
        await(opened->proApi()->createProSharedVault(QStringLiteral("data"), QStringLiteral("key"),
                                                     QString::fromLatin1(name)));
    }
    // The vaults were created through the API, so a lock and a new unlock make the orchestrator
    // load them from the server's records.
    await(opened->lock());
    reporter->reports.clear();
    ASSERT_TRUE(unlock(index, {kPassword}).opened);
    const auto reopened = vault(index);

    ASSERT_EQ(reopened->sharedVaultOrchestrators().size(), 1u);
    EXPECT_EQ(reopened->unlockedState()->folders.size(), 1);
    // The content that does not decrypt is reported; the key sealed for another pair is not.
    EXPECT_EQ(reportedClasses(*reporter), QStringList{QStringLiteral("UnableToDecryptProSharedVaultException")});
    // Failing to open a vault must not make the user leave it: no removal is sent, and the
    // unreadable vault keeps its recipients.
    EXPECT_EQ(server.callCount(QStringLiteral("remove-recipient-from-shared-vault")), 0);
    EXPECT_TRUE(server.sharedVaultJson(2).contains("recipients"));

    await(reopened->launchFullSynchro());
    EXPECT_EQ(services->opened.back()->passes, 1);
    EXPECT_EQ(reopened->recipientCounts().value().value(services->opened.back()->id()), 1);
    EXPECT_TRUE(reopened->amIOwner(QStringLiteral("sv1/4")));
    // Vault 2 was created by the same user but did not open, so its elements are not reported as
    // owned.
    EXPECT_FALSE(reopened->amIOwner(QStringLiteral("sv2/4")));
    EXPECT_EQ(reopened->getSharedVaultName(QStringLiteral("sv1/4")), QStringLiteral("readable"));
}

} // namespace
} // namespace vornalis::test
