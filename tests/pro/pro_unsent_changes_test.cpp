// Changes an organisation vault's server has not taken yet. Where the organisation allows its data
// on the device they are kept beside the offline copy, encrypted, and survive a lock and a killed
// process: the next unlock sends them, once. Where it does not, nothing of the vault is written to
// disk, the change lives in memory only and its fate says that a lock loses it.
#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "pro_engine_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <iostream>

namespace vornalis::test {
namespace {

// Set in the process that KeptThroughAKillAndSentOnceAtTheNextUnlock starts: the parent's data
// folder, then the vault's index.
const char* const kChildVariable = "VORNALIS_UNSENT_CHANGE_CHILD";
const QString kKeptName = QStringLiteral("Made while the server was away");

class ProUnsentChangesTest : public ProEngineTest {
protected:
    // The vault enrolled, given its first content, then opened again so that its offline copy
    // holds the server's data; left locked.
    std::int64_t enrolWithOfflineCopy(const QString& email = kEmail)
    {
        const std::int64_t index = enrol(email);
        EXPECT_TRUE(unlock(index, {}, kPassword).opened);
        await(vault(index)->lock());
        EXPECT_TRUE(unlock(index, {kPassword}).opened);
        await(vault(index)->lock());
        return index;
    }

    // The vault list read from the data folder again, as a new process starts.
    void restartFromDisk()
    {
        vaultList = std::make_shared<VaultListOrchestrator>();
        vaultList->setRawVaultList(await(RawVaultListPersistor::read()));
        for (const ProVaultPublicDescription& description : vaultList->rawVaultList().proVaultList) {
            vaultList->registerProVault(ProVaultOrchestrator::create(description));
        }
        installVaultListServices(vaultList);
    }

    ChangeFate makeAccount(std::int64_t index, const QString& name)
    {
        return await(vault(index)->createInternetAccount({.name = name,
                                                          .login = QStringLiteral("me"),
                                                          .password = QStringLiteral("pw"),
                                                          .parentID = kRootFolderId}));
    }

    static bool hasFile(const QString& shortName) { return QFile::exists(VornalisFiles::getFile(shortName)); }
};

// Run by KeptThroughAKillAndSentOnceAtTheNextUnlock in a process of its own, on that test's data
// folder and server: opens the vault from its offline copy while the server cannot be reached,
// makes an account, says so, and waits to be killed.
TEST_F(ProUnsentChangesTest, ChildMakesAChangeWhileTheServerIsAwayThenWaits)
{
    if (!qEnvironmentVariableIsSet(kChildVariable)) {
        GTEST_SKIP() << "run by KeptThroughAKillAndSentOnceAtTheNextUnlock";
    }
    const QStringList given = qEnvironmentVariable(kChildVariable).split(QLatin1Char('|'));
    ASSERT_EQ(given.size(), 2);
    qputenv("VORNALIS_DATA_DIR", given[0].toUtf8());
    SimpleStorage::resetCacheForTests();
    restartFromDisk();
    const std::int64_t index = given[1].toLongLong();
    ASSERT_TRUE(unlock(index, {kPassword}).opened);
    ASSERT_TRUE(appState->proCacheMode());
    const ChangeFate fate = makeAccount(index, kKeptName);
    ASSERT_FALSE(fate.isSent());
    ASSERT_FALSE(fate.onlyInMemory());
    std::cout << "kept" << std::endl;
    for (;;) {
        waitMilliseconds(100);
    }
}

TEST_F(ProUnsentChangesTest, KeptThroughAKillAndSentOnceAtTheNextUnlock)
{
    const std::int64_t index = enrolWithOfflineCopy();
    server.setUnreachable(true);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), deviceA.path() + QLatin1Char('|') + QString::number(index));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ProUnsentChangesTest.ChildMakesAChangeWhileTheServerIsAwayThenWaits")});
    ASSERT_TRUE(child.waitForStarted(10000));
    // This process serves the organisation's server while the child runs.
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    while (!output.contains("kept\n") && child.state() == QProcess::Running && waited.elapsed() < 120000) {
        waitMilliseconds(20);
        output += child.readAll();
    }
    ASSERT_TRUE(output.contains("kept\n")) << output.toStdString();
    // A kill, not a quit: nothing of the child's own ending runs.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(hasFile(ProVaultUnsentChangesPersistor::fileName(index)));
    EXPECT_FALSE(namesOf(serverContent(kEmail, kPassword)).contains(kKeptName));

    // Started again with the server back: the unlock sends the change, once, and the file goes.
    server.setUnreachable(false);
    restartFromDisk();
    ASSERT_TRUE(unlock(index, {kPassword}).opened);
    EXPECT_FALSE(appState->proCacheMode());
    EXPECT_EQ(namesOf(serverContent(kEmail, kPassword)).count(kKeptName), 1);
    EXPECT_TRUE(vault(index)->pendingEvents().isEmpty());
    EXPECT_FALSE(hasFile(ProVaultUnsentChangesPersistor::fileName(index)));
    await(vault(index)->lock());
    ASSERT_TRUE(unlock(index, {kPassword}).opened);
    EXPECT_EQ(namesOf(serverContent(kEmail, kPassword)).count(kKeptName), 1);
    ASSERT_EQ(vault(index)->unlockedState()->internetAccounts.size(), 1);
}

// Kept through a lock, opened again from the offline copy (the change shows), and sent once when
// the server is back; a creation of another device meanwhile under the same identifier stays
// beside it. Kept while the organisation allowed it, a change is still sent once it no longer does,
// and the file goes with the copy.
TEST_F(ProUnsentChangesTest, KeptThroughALockAndSentOnceOverWhatOthersMadeMeanwhile)
{
    const std::int64_t index = enrolWithOfflineCopy();
    ASSERT_TRUE(unlock(index, {kPassword}).opened);
    server.setUnreachable(true);
    const ChangeFate fate = makeAccount(index, kKeptName);
    EXPECT_FALSE(fate.isSent());
    EXPECT_FALSE(fate.onlyInMemory());
    EXPECT_FALSE(vault(index)->unsentChangesLostAtLock());
    EXPECT_FALSE(vaultsWithChangesLostAtLock().value().contains(index));
    await(vault(index)->lock());

    ASSERT_TRUE(unlock(index, {kPassword}).opened);
    ASSERT_TRUE(appState->proCacheMode());
    ASSERT_EQ(vault(index)->unlockedState()->internetAccounts.size(), 1) << "the change shows from the copy";
    const QString keptId = vault(index)->unlockedState()->internetAccounts.at(0).id;
    await(vault(index)->lock());

    // Another device makes an element under the identifier the kept creation had.
    server.setUnreachable(false);
    onDevice(deviceB);
    const std::int64_t onB = enrol(kEmail);
    ASSERT_TRUE(unlock(onB, {kPassword}).opened);
    makeAccount(onB, QStringLiteral("Made on the other device"));
    EXPECT_EQ(vault(onB)->unlockedState()->internetAccounts.at(0).id, keptId);
    await(vault(onB)->lock());

    onDevice(deviceA);
    ASSERT_TRUE(unlock(index, {kPassword}).opened);
    const QStringList onServer = namesOf(serverContent(kEmail, kPassword));
    EXPECT_EQ(onServer.count(kKeptName), 1);
    EXPECT_EQ(onServer.count(QStringLiteral("Made on the other device")), 1);
    EXPECT_EQ(vault(index)->unlockedState()->internetAccounts.size(), 2);
    EXPECT_FALSE(hasFile(ProVaultUnsentChangesPersistor::fileName(index)));

    // Kept while allowed, then no longer allowed: the next unlock still sends the change, and the
    // file goes with the copy.
    server.setUnreachable(true);
    makeAccount(index, QStringLiteral("Kept, then not allowed"));
    EXPECT_TRUE(hasFile(ProVaultUnsentChangesPersistor::fileName(index)));
    await(vault(index)->lock());
    server.setUnreachable(false);
    server.setAllowedOffline(false);
    ASSERT_TRUE(unlock(index, {kPassword}).opened);
    EXPECT_EQ(namesOf(serverContent(kEmail, kPassword)).count(QStringLiteral("Kept, then not allowed")), 1);
    EXPECT_FALSE(hasFile(ProVaultUnsentChangesPersistor::fileName(index)));
    EXPECT_FALSE(hasFile(ProVaultOfflineCachePersistor::fileName(index)));
}

// The server takes an upload of two creations but its answer is lost; a colleague's device then
// renames one of them, and this device edits the other while the server is away. Each creation is
// known by the element its upload carried (the other one of the same upload vouching for the one
// renamed since), so each is on the server once, edited, whether the edit is sent in the session
// or after a lock.
TEST_F(ProUnsentChangesTest, ACreationWhoseAnswerWasLostIsMadeOnceWhateverFollowedIt)
{
    for (const bool lockedMeanwhile : {false, true}) {
        SCOPED_TRACE(lockedMeanwhile ? "locked before the server is back" : "in the session");
        const QString email =
            lockedMeanwhile ? QStringLiteral("locked@org.example") : QStringLiteral("open@org.example");
        onDevice(deviceA);
        const std::int64_t index = enrolWithOfflineCopy(email);
        ASSERT_TRUE(unlock(index, {kPassword}).opened);
        const auto opened = vault(index);
        const QString mail = opened->content()->nextElementID();
        opened->queueEvent(newAccount(mail, QStringLiteral("Mail")));
        const QString wiki = opened->content()->nextElementID();
        opened->queueEvent(newAccount(wiki, QStringLiteral("Wiki")));
        server.loseNextReply(QStringLiteral("update-vault-data"));
        EXPECT_FALSE(await(opened->synchroniseChanges(false)).isSent());
        ASSERT_EQ(namesOf(serverContent(email, kPassword)), (QStringList{"Mail", "Wiki"}));

        onDevice(deviceB);
        const std::int64_t onB = enrol(email);
        ASSERT_TRUE(unlock(onB, {kPassword}).opened);
        vault(onB)->queueEvent(InternetAccountNameEditionEvent{.elId = wiki, .name = QStringLiteral("Team wiki")});
        EXPECT_TRUE(await(vault(onB)->synchroniseChanges(false)).isSent());
        await(vault(onB)->lock());

        onDevice(deviceA);
        server.setUnreachable(true);
        opened->queueEvent(InternetAccountLoginEditionEvent{.elId = mail, .login = QStringLiteral("new login")});
        EXPECT_FALSE(await(opened->synchroniseChanges(false)).isSent());
        if (lockedMeanwhile) {
            await(opened->lock());
            server.setUnreachable(false);
            ASSERT_TRUE(unlock(index, {kPassword}).opened);
        } else {
            server.setUnreachable(false);
            EXPECT_TRUE(await(opened->synchroniseChanges(true)).isSent());
        }
        const Json onServer = serverContent(email, kPassword);
        EXPECT_EQ(namesOf(onServer), (QStringList{"Mail", "Team wiki"}));
        EXPECT_EQ(onServer.at("internetAccountList")[0].at("login"), "new login");
        EXPECT_TRUE(opened->pendingEvents().isEmpty());
        await(opened->lock());
        ASSERT_TRUE(unlock(index, {kPassword}).opened);
        EXPECT_EQ(opened->unlockedState()->internetAccounts.size(), 2);
        await(opened->lock());
    }
}

TEST_F(ProUnsentChangesTest, WithoutOfflineUseAChangeLivesInMemoryOnlyAndNothingIsWritten)
{
    server.setAllowedOffline(false);
    const std::int64_t index = enrolWithOfflineCopy();
    ASSERT_TRUE(unlock(index, {kPassword}).opened);
    server.setUnreachable(true);
    const ChangeFate fate = makeAccount(index, kKeptName);
    EXPECT_FALSE(fate.isSent());
    EXPECT_TRUE(fate.onlyInMemory());
    EXPECT_TRUE(vault(index)->unsentChangesLostAtLock());
    EXPECT_TRUE(vaultsWithChangesLostAtLock().value().contains(index));
    EXPECT_FALSE(hasFile(ProVaultUnsentChangesPersistor::fileName(index)));
    EXPECT_FALSE(hasFile(ProVaultOfflineCachePersistor::fileName(index)));

    // Sent once the server is back: nothing is at risk any more.
    server.setUnreachable(false);
    EXPECT_TRUE(await(vault(index)->synchroniseChanges(true)).isSent());
    EXPECT_FALSE(vaultsWithChangesLostAtLock().value().contains(index));
    EXPECT_EQ(namesOf(serverContent(kEmail, kPassword)).count(kKeptName), 1);

    // Lost at a lock, as the outcome said: nothing of it is left on the disk either.
    server.setUnreachable(true);
    makeAccount(index, QStringLiteral("Lost at the lock"));
    await(vault(index)->lock());
    EXPECT_FALSE(vaultsWithChangesLostAtLock().value().contains(index));
    EXPECT_FALSE(hasFile(ProVaultUnsentChangesPersistor::fileName(index)));
    server.setUnreachable(false);
    ASSERT_TRUE(unlock(index, {kPassword}).opened);
    EXPECT_EQ(vault(index)->unlockedState()->internetAccounts.size(), 1);
}

// The file reads back what it kept, with what unanswered uploads created; a file written before
// those were kept reads without them, and a damaged list of them costs nothing else it holds.
TEST(ProUnsentChangesFile, ReadsBackWhatItKeptAndSurvivesADamagedListOfUploads)
{
    auto reporter = RecordingReporter::install();
    ProUnsentChanges kept;
    kept.events = {newAccount(QStringLiteral("1"), QStringLiteral("Mail"))};
    UnansweredUploads uploads;
    uploads.remember(kept.events, {}, [](EventKind, const QString& id) {
        return JsonObject(Json{{"id", id.toStdString()}, {"name", "Mail"}});
    });
    kept.uploads = uploads;
    kept.sharedVaults.emplace_back(7, ProUnsentSharedChanges{kept.events, uploads});
    kept.sharedVaultsToDelete = {9};
    const ProUnsentChanges read = ProUnsentChanges::fromClearText(kept.toClearText());
    EXPECT_EQ(read.events, kept.events);
    EXPECT_EQ(read.uploads, kept.uploads);
    ASSERT_EQ(read.sharedVaults.size(), 1u);
    EXPECT_EQ(read.sharedVaults[0].second.events, kept.events);
    EXPECT_EQ(read.sharedVaults[0].second.uploads, uploads);

    Json object = Json::parse(kept.toClearText().toStdString());
    object.erase("uploads");
    object["sharedVaults"][0].erase("uploads");
    const ProUnsentChanges older = ProUnsentChanges::fromClearText(QByteArray::fromStdString(object.dump()));
    EXPECT_FALSE(older.uploads.has_value());
    EXPECT_TRUE(older.sharedVaults[0].second.uploads.isEmpty());

    for (const Json& damaged : {Json("text"), Json::array({Json::array({Json{{"queuedId", 1}}})})}) {
        object["uploads"] = damaged;
        object["sharedVaults"][0]["uploads"] = damaged;
        const ProUnsentChanges survived = ProUnsentChanges::fromClearText(QByteArray::fromStdString(object.dump()));
        EXPECT_EQ(survived.events, kept.events);
        EXPECT_EQ(survived.uploads, UnansweredUploads());
        EXPECT_EQ(survived.sharedVaults[0].second.events, kept.events);
        EXPECT_EQ(survived.sharedVaultsToDelete, kept.sharedVaultsToDelete);
    }
    EXPECT_FALSE(reporter->reports.empty());
    ServiceLocator::instance().reset();
}

} // namespace
} // namespace vornalis::test
