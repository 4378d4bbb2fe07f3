// Changes an organisation vault's server has not taken yet. Where the organisation allows its data
// on the device they are kept beside the offline copy, encrypted, and survive a lock and a killed
// process: the next unlock sends them, once. Where it does not, nothing of the vault is written to
// disk, the change lives in memory only and its fate says that a lock loses it.
#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "pro_engine_fixture.h"
#include "support/refused_writes.h"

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

    // A vault of its own for each run of a case's loop (`lockedMeanwhile`: locked before the server
    // is back, or synchronised in the session), enrolled with its offline copy and open on device A.
    struct OpenVault {
        QString email;
        std::int64_t index = 0;
        std::shared_ptr<ProVaultOrchestrator> vault;
    };
    OpenVault openForRun(bool lockedMeanwhile)
    {
        onDevice(deviceA);
        OpenVault open;
        open.email = lockedMeanwhile ? QStringLiteral("locked@org.example") : QStringLiteral("open@org.example");
        open.index = enrolWithOfflineCopy(open.email);
        EXPECT_TRUE(unlock(open.index, {kPassword}).opened);
        open.vault = vault(open.index);
        return open;
    }

    // A colleague's device (the same account on device B) renames an internet account and sends
    // it; device A is the current device again afterwards.
    void renameOnDeviceB(const QString& email, const QString& id, const QString& name)
    {
        onDevice(deviceB);
        const std::int64_t onB = enrol(email);
        ASSERT_TRUE(unlock(onB, {kPassword}).opened);
        vault(onB)->queueEvent(InternetAccountNameEditionEvent{.elId = id, .name = name});
        EXPECT_TRUE(await(vault(onB)->synchroniseChanges(false)).isSent());
        await(vault(onB)->lock());
        onDevice(deviceA);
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
    static QByteArray bytesOf(const QString& shortName)
    {
        QFile file(VornalisFiles::getFile(shortName));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The file of unsent changes rewritten as an earlier version wrote it: the encrypted text alone.
    void rewriteAsEarlierVersion(std::int64_t index)
    {
        const std::optional<QString> text = await(ProVaultUnsentChangesPersistor::read(index));
        ASSERT_TRUE(text.has_value());
        await(ProVaultUnsentChangesPersistor::write(index, json::readString(json::parse(text->toUtf8()), "encrypted")));
    }

    // The master password changed to `newPassword` on another device of the account.
    void changePasswordOnOtherDevice(const QString& newPassword)
    {
        onDevice(deviceB);
        const std::int64_t onB = enrol(kEmail);
        ASSERT_TRUE(unlock(onB, {kPassword}).opened);
        await(vault(onB)->updateMasterPassword(newPassword));
        await(vault(onB)->lock());
        onDevice(deviceA);
    }

    // The unlocks ask for the former master password: each question takes the next list of
    // candidates (none left: the user closes it), and every check is recorded.
    void answerFormerPasswordWith(std::deque<std::deque<QString>> answers)
    {
        formerAnswers = std::move(answers);
        askFormerMasterPassword = [this](MasterPasswordDialogRequest prompt) -> QCoro::Task<std::optional<QString>> {
            ++formerQuestions;
            std::deque<QString> candidates;
            if (!formerAnswers.empty()) {
                candidates = formerAnswers.front();
                formerAnswers.pop_front();
            }
            for (const QString& candidate : candidates) {
                const CheckPasswordResult result = co_await prompt.onCheckPassword(candidate);
                formerChecks.push_back(result);
                if (std::holds_alternative<CheckPasswordSuccess>(result)) {
                    co_return std::optional<QString>(candidate);
                }
            }
            co_return std::nullopt;
        };
    }

    std::deque<std::deque<QString>> formerAnswers;
    int formerQuestions = 0;
    std::vector<CheckPasswordResult> formerChecks;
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
        const auto [email, index, opened] = openForRun(lockedMeanwhile);
        ASSERT_TRUE(opened->isUnlocked());
        const QString mail = opened->content()->nextElementID();
        opened->queueEvent(newAccount(mail, QStringLiteral("Mail")));
        const QString wiki = opened->content()->nextElementID();
        opened->queueEvent(newAccount(wiki, QStringLiteral("Wiki")));
        server.loseNextReply(QStringLiteral("update-vault-data"));
        EXPECT_FALSE(await(opened->synchroniseChanges(false)).isSent());
        ASSERT_EQ(namesOf(serverContent(email, kPassword)), (QStringList{"Mail", "Wiki"}));

        renameOnDeviceB(email, wiki, QStringLiteral("Team wiki"));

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

// Two answers lost in a row: the first upload made "Mail" and "Notes"; the second, carrying them
// again with "Wiki", was refused as outdated. A colleague's device then renames "Notes". Finding
// "Mail" on the server says that one of the two uploads was taken, not which: "Notes", which both
// carried, is made already and not a second time; "Wiki" is made at the next synchronisation,
// once, with the edit that followed it.
TEST_F(ProUnsentChangesTest, ACreationTwoLostUploadsCarriedProvesOnlyWhatTheServerHolds)
{
    for (const bool lockedMeanwhile : {false, true}) {
        SCOPED_TRACE(lockedMeanwhile ? "locked before the server is back" : "in the session");
        const auto [email, index, opened] = openForRun(lockedMeanwhile);
        ASSERT_TRUE(opened->isUnlocked());
        server.loseNextReply(QStringLiteral("update-vault-data"));
        server.loseNextReply(QStringLiteral("update-vault-data"));
        opened->queueEvent(newAccount(opened->content()->nextElementID(), QStringLiteral("Mail")));
        const QString notes = opened->content()->nextElementID();
        opened->queueEvent(newAccount(notes, QStringLiteral("Notes")));
        EXPECT_FALSE(await(opened->synchroniseChanges(false)).isSent());
        const QString wiki = opened->content()->nextElementID();
        opened->queueEvent(newAccount(wiki, QStringLiteral("Wiki")));
        EXPECT_FALSE(await(opened->synchroniseChanges(false)).isSent());
        ASSERT_EQ(namesOf(serverContent(email, kPassword)), (QStringList{"Mail", "Notes"}));
        renameOnDeviceB(email, notes, QStringLiteral("Team notes"));

        opened->queueEvent(InternetAccountNameEditionEvent{.elId = wiki, .name = QStringLiteral("Team wiki")});
        if (lockedMeanwhile) {
            server.setUnreachable(true);
            EXPECT_FALSE(await(opened->synchroniseChanges(false)).isSent());
            await(opened->lock());
            server.setUnreachable(false);
            ASSERT_TRUE(unlock(index, {kPassword}).opened);
        } else {
            EXPECT_TRUE(await(opened->synchroniseChanges(false)).isSent());
        }
        EXPECT_EQ(namesOf(serverContent(email, kPassword)), (QStringList{"Mail", "Team notes", "Team wiki"}));
        EXPECT_TRUE(opened->pendingEvents().isEmpty());
        await(opened->lock());
        ASSERT_TRUE(unlock(index, {kPassword}).opened);
        EXPECT_EQ(opened->unlockedState()->internetAccounts.size(), 3);
        await(opened->lock());
    }
}

// The master password changed on another device while changes waited on this one: their file does
// not open with the new password. It is set aside, and the changes made since neither write over it
// nor delete it; every unlock asks for the former password until it is given (a wrong one changes
// nothing), and with it the changes are sent, once, and the file goes.
TEST_F(ProUnsentChangesTest, ChangesKeptUnderAFormerPasswordWaitAsideUntilItIsGiven)
{
    const QString newPassword = QStringLiteral("changed on the other device");
    const std::int64_t index = enrolWithOfflineCopy();
    const QString setAside = ProVaultSetAsideUnsentChangesPersistor::fileName(index, 1);
    ASSERT_TRUE(unlock(index, {kPassword}).opened);
    server.setUnreachable(true);
    EXPECT_FALSE(makeAccount(index, kKeptName).isSent());
    await(vault(index)->lock());
    server.setUnreachable(false);
    changePasswordOnOtherDevice(newPassword);
    ASSERT_FALSE(HasFatalFailure());

    // Opened with the new password: the kept file is set aside, and the user closes the question.
    answerFormerPasswordWith({{}, {QStringLiteral("not the former password"), kPassword}});
    ASSERT_TRUE(unlock(index, {newPassword}).opened);
    EXPECT_EQ(formerQuestions, 1);
    EXPECT_TRUE(vault(index)->holdsSetAsideUnsentChanges());
    ASSERT_TRUE(hasFile(setAside));
    EXPECT_FALSE(hasFile(ProVaultUnsentChangesPersistor::fileName(index)));
    const QByteArray keptAside = bytesOf(setAside);
    EXPECT_FALSE(namesOf(serverContent(kEmail, newPassword)).contains(kKeptName));

    // Changes made since, sent or kept, leave it as it is.
    EXPECT_TRUE(makeAccount(index, QStringLiteral("Sent since")).isSent());
    server.setUnreachable(true);
    EXPECT_FALSE(makeAccount(index, QStringLiteral("Kept since")).isSent());
    EXPECT_TRUE(hasFile(ProVaultUnsentChangesPersistor::fileName(index)));
    EXPECT_EQ(bytesOf(setAside), keptAside);
    await(vault(index)->lock());
    server.setUnreachable(false);

    // Asked again at the next unlock: a wrong password changes nothing, the former one sends them.
    ASSERT_TRUE(unlock(index, {newPassword}).opened);
    EXPECT_EQ(formerQuestions, 2);
    ASSERT_EQ(formerChecks.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<CheckPasswordFailed>(formerChecks[0]));
    EXPECT_TRUE(std::holds_alternative<CheckPasswordSuccess>(formerChecks[1]));
    EXPECT_FALSE(hasFile(setAside));
    EXPECT_FALSE(vault(index)->holdsSetAsideUnsentChanges());
    EXPECT_FALSE(hasFile(ProVaultUnsentChangesPersistor::fileName(index)));
    EXPECT_TRUE(vault(index)->pendingEvents().isEmpty());
    const QStringList onServer = namesOf(serverContent(kEmail, newPassword));
    for (const QString& name : {kKeptName, QStringLiteral("Sent since"), QStringLiteral("Kept since")}) {
        EXPECT_EQ(onServer.count(name), 1) << name.toStdString();
    }

    // Nothing more to ask, nothing sent twice.
    await(vault(index)->lock());
    ASSERT_TRUE(unlock(index, {newPassword}).opened);
    EXPECT_EQ(formerQuestions, 2);
    EXPECT_EQ(namesOf(serverContent(kEmail, newPassword)).count(kKeptName), 1);
    EXPECT_EQ(vault(index)->unlockedState()->internetAccounts.size(), 3);
}

// A disk that refuses the file while the server cannot be reached: the change lives in memory only,
// its fate says so and why, and a lock would lose it; once the disk takes the file again, the next
// change keeps them both, and a lock loses neither.
TEST_F(ProUnsentChangesTest, ADiskThatRefusesTheFileLeavesTheChangeInMemoryAndSaysWhy)
{
    const std::int64_t index = enrolWithOfflineCopy();
    ASSERT_TRUE(unlock(index, {kPassword}).opened);
    server.setUnreachable(true);
    RefusedWrites refused;
    for (const int error : {ENOSPC, EROFS}) {
        SCOPED_TRACE(error);
        refused.refuse(ProVaultUnsentChangesPersistor::fileName(index), error);
        const ChangeFate fate = makeAccount(index, QStringLiteral("In memory %1").arg(error));
        EXPECT_FALSE(fate.isSent());
        EXPECT_TRUE(fate.onlyInMemory());
        EXPECT_TRUE(RefusedWrites::isRefusal(fate.diskRefusal(), error));
        EXPECT_TRUE(vault(index)->unsentChangesLostAtLock());
        EXPECT_TRUE(vaultsWithChangesLostAtLock().value().contains(index));
        EXPECT_FALSE(hasFile(ProVaultUnsentChangesPersistor::fileName(index)));
    }

    refused.allow();
    const ChangeFate kept = makeAccount(index, QStringLiteral("Kept on disk"));
    EXPECT_FALSE(kept.onlyInMemory());
    EXPECT_FALSE(kept.diskRefusal());
    EXPECT_FALSE(vaultsWithChangesLostAtLock().value().contains(index));
    await(vault(index)->lock());
    server.setUnreachable(false);
    ASSERT_TRUE(unlock(index, {kPassword}).opened);
    const QStringList onServer = namesOf(serverContent(kEmail, kPassword));
    for (const QString& name : {QStringLiteral("In memory %1").arg(ENOSPC), QStringLiteral("In memory %1").arg(EROFS),
                                QStringLiteral("Kept on disk")}) {
        EXPECT_EQ(onServer.count(name), 1) << name.toStdString();
    }
}

// A device its administrator deactivates drops the changes it kept with its offline copy: said
// once, with how many, wherever the deactivation is found while they are no longer in memory (the
// challenges of an unlock, the download after the password); a file of an earlier version, which
// does not count them, is said dropped without a number. An open vault still holds them: nothing
// is dropped then. Changes set aside for a former master password stay.
TEST_F(ProUnsentChangesTest, ADeactivatedDeviceSaysHowManyKeptChangesItDropped)
{
    std::vector<std::pair<std::int64_t, std::optional<int>>> told;
    ProVaultOrchestrator::onUnsentChangesDropped = [&told](std::int64_t index, std::optional<int> count) {
        told.emplace_back(index, count);
    };
    const std::int64_t index = enrolWithOfflineCopy();
    const QString deviceId = vault(index)->description().deviceId;
    await(ProVaultUnsentChangesPersistor::write(index, QStringLiteral("written under a former password")));
    ASSERT_TRUE(await(ProVaultSetAsideUnsentChangesPersistor::setAside(index)).has_value());
    const QString setAside = ProVaultSetAsideUnsentChangesPersistor::fileName(index, 1);

    enum class FoundAt { challenges, download, openVault };
    const struct {
        const char* what;
        FoundAt foundAt;
        bool earlierFile; // the file as an earlier version wrote it
        std::vector<std::pair<std::int64_t, std::optional<int>>> expected;
    } cases[] = {
        {"at the unlock's challenges", FoundAt::challenges, false, {{index, 2}}},
        {"at the download after the password", FoundAt::download, false, {{index, 2}}},
        {"from a file that does not count them", FoundAt::challenges, true, {{index, std::nullopt}}},
        {"while the vault is open", FoundAt::openVault, false, {}},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++round;
        told.clear();
        server.setDeviceStatus(kEmail, deviceId, FakeOrgServer::DeviceStatus::authorized);
        ASSERT_TRUE(unlock(index, {kPassword}).opened);
        server.setUnreachable(true);
        for (const char* name : {"First", "Second"}) {
            EXPECT_FALSE(makeAccount(index, QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(round)).isSent());
        }
        server.setUnreachable(false);
        if (c.foundAt == FoundAt::openVault) {
            server.setDeviceStatus(kEmail, deviceId, FakeOrgServer::DeviceStatus::revokedByAdmin);
            const ChangeFate fate = makeAccount(index, QStringLiteral("Third %1").arg(round));
            EXPECT_TRUE(isA<RevokedByAdminException>(fate.failure()));
            EXPECT_TRUE(fate.onlyInMemory());
            EXPECT_TRUE(vaultsWithChangesLostAtLock().value().contains(index));
            await(vault(index)->lock());
        } else {
            await(vault(index)->lock());
            if (c.earlierFile) {
                rewriteAsEarlierVersion(index);
            }
            if (c.foundAt == FoundAt::challenges) {
                server.setDeviceStatus(kEmail, deviceId, FakeOrgServer::DeviceStatus::revokedByAdmin);
            } else {
                server.injectOnce(QStringLiteral("get-vault-data"), 403, R"({"error":"revoked_by_admin"})");
            }
            const UnlockRun refused = unlock(index, {kPassword});
            EXPECT_FALSE(refused.opened);
            if (c.foundAt == FoundAt::challenges) {
                EXPECT_EQ(refused.errors,
                          std::vector<UiStoryOnSelectVaultForUnlockErrors>{
                              UiStoryOnSelectVaultForUnlockErrors::deactivatedByAdmin});
            } else {
                // The password dialog says the refusal.
                ASSERT_EQ(refused.checks.size(), 1u);
                const auto* error = std::get_if<CheckPasswordError>(&refused.checks.front());
                ASSERT_NE(error, nullptr);
                EXPECT_TRUE(isA<RevokedByAdminException>(error->exception));
            }
        }
        EXPECT_EQ(told, c.expected);
        EXPECT_FALSE(hasFile(ProVaultUnsentChangesPersistor::fileName(index)));
        EXPECT_FALSE(hasFile(ProVaultOfflineCachePersistor::fileName(index)));
        EXPECT_TRUE(hasFile(setAside));

        // Authorised again: nothing more is said, and what was said dropped is nowhere.
        told.clear();
        server.setDeviceStatus(kEmail, deviceId, FakeOrgServer::DeviceStatus::authorized);
        ASSERT_TRUE(unlock(index, {kPassword}).opened);
        EXPECT_TRUE(told.empty());
        EXPECT_FALSE(namesOf(serverContent(kEmail, kPassword)).contains(QStringLiteral("First %1").arg(round)));
        EXPECT_TRUE(vault(index)->unlockedState()->internetAccounts.isEmpty());
        await(vault(index)->lock());
    }
}

TEST_F(ProUnsentChangesTest, AFileOfAnEarlierVersionIsSentAsBefore)
{
    const std::int64_t index = enrolWithOfflineCopy();
    ASSERT_TRUE(unlock(index, {kPassword}).opened);
    server.setUnreachable(true);
    makeAccount(index, kKeptName);
    await(vault(index)->lock());
    rewriteAsEarlierVersion(index);
    ASSERT_FALSE(HasFatalFailure());
    server.setUnreachable(false);
    ASSERT_TRUE(unlock(index, {kPassword}).opened);
    EXPECT_EQ(namesOf(serverContent(kEmail, kPassword)).count(kKeptName), 1);
    EXPECT_FALSE(hasFile(ProVaultUnsentChangesPersistor::fileName(index)));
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
