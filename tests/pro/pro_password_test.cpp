// Changing an organisation vault's master password and recovering a forgotten one through this
// device's backup, against the fake server.
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/stories/pro_vault/pro_password_reset_stories.h"
#include "pro_engine_fixture.h"

#include <nlohmann/json.hpp>

namespace vornalis::test {
namespace {

// Must differ from the fixture's kPassword: the tests tell a finished change from a refused one by
// which of the two opens the vault.
const QString kNewPassword = QStringLiteral("battery staple");

// Every test here starts with a vault that is enrolled, unlocked with kPassword and held in
// `opened`.
class ProPasswordTest : public ProEngineTest {
protected:
    void SetUp() override
    {
        ProEngineTest::SetUp();
        index = enrol(kEmail);
        ASSERT_TRUE(unlock(index, {}, kPassword).opened);
        opened = vault(index);
    }
    // Decrypts the blob stored on the server instead of asking the orchestrator, so it shows what
    // was really uploaded. A wrong password gives false through authenticationSuccess.
    bool serverOpensWith(const QString& password)
    {
        return await(VornalisCryptographyV2::decryptWithPassword(server.vaultData(kEmail), password))
            .authenticationSuccess;
    }

    std::int64_t index = 0;
    // The same orchestrator is used through locks and resets, so despite its name it may be
    // locked: the reset tests lock it in SetUp.
    std::shared_ptr<ProVaultOrchestrator> opened;
};

TEST_F(ProPasswordTest, AChangeSurvivesANewerVersionOnTheServer)
{
    // An account is uploaded first, so that the password change has content it could lose when it
    // starts again from the server's version.
    opened->queueEvent(newAccount(opened->content()->nextElementID(), QStringLiteral("Kept")));
    await(opened->launchProVaultSynchro());
    // Another device uploaded meanwhile: the first upload is answered "outdated".
    server.injectOnce(QStringLiteral("update-vault-data"), 409, R"({"error":"outdated"})");
    // Forgets the calls made by enrolment, unlocking and the first synchronisation, so that the
    // counts below belong to the password change alone.
    server.clearCalls();
    await(opened->updateMasterPassword(kNewPassword));
    // The refused upload makes the vault fetch the server's version once and upload again: one
    // download and two uploads, the refused one included.
    EXPECT_EQ(server.callCount(QStringLiteral("get-vault-data")), 1);
    EXPECT_EQ(server.callCount(QStringLiteral("update-vault-data")), 2);
    EXPECT_TRUE(serverOpensWith(kNewPassword));
    EXPECT_FALSE(serverOpensWith(kPassword));
    EXPECT_EQ(namesOf(serverContent(kEmail, kNewPassword)), QStringList{QStringLiteral("Kept")});
    // The password held in memory must change together with the uploaded copy.
    EXPECT_TRUE(opened->checkPassword(kNewPassword));
    EXPECT_FALSE(opened->checkPassword(kPassword));
    // Later uploads use the new password too.
    opened->queueEvent(newAccount(opened->content()->nextElementID(), QStringLiteral("After")));
    await(opened->launchProVaultSynchro());
    // "Kept" and "After" make two. Had the second upload been encrypted with the former password,
    // the new one could not read it here.
    EXPECT_EQ(namesOf(serverContent(kEmail, kNewPassword)).size(), 2);
}

// The upload decides the change: when it fails, the error reaches the caller and neither the
// server's copy nor the password in memory moves. If only one moved, the vault in memory and its
// server copy would need different passwords.
TEST_F(ProPasswordTest, ARefusedUploadKeepsTheFormerPasswordEverywhere)
{
    // Only one call gets this answer, so a silent second attempt would succeed and the expected
    // exception would not come. Unlike "outdated", a 500 ends the change.
    server.injectOnce(QStringLiteral("update-vault-data"), 500, "{}");
    EXPECT_ANY_THROW(await(opened->updateMasterPassword(kNewPassword)));
    EXPECT_TRUE(serverOpensWith(kPassword));
    EXPECT_TRUE(opened->checkPassword(kPassword));
    EXPECT_FALSE(opened->checkPassword(kNewPassword));
}

// The vault is uploaded before the backup is deposited. Once the upload has passed, a failed
// deposit is reported instead of thrown, and stays pending until a later synchronisation.
TEST_F(ProPasswordTest, ABackupThatCannotBeDepositedDoesNotUndoTheChangeAndIsDepositedLater)
{
    server.injectOnce(QStringLiteral("backup-password"), 500, "{}");
    EXPECT_NO_THROW(await(opened->updateMasterPassword(kNewPassword)));
    EXPECT_TRUE(serverOpensWith(kNewPassword));
    EXPECT_TRUE(opened->checkPassword(kNewPassword));
    EXPECT_FALSE(reporter->reports.empty());

    // The next synchronisation that succeeds deposits the new password for this device.
    server.clearCalls();
    opened->queueEvent(newAccount(opened->content()->nextElementID(), QStringLiteral("Later")));
    await(opened->launchProVaultSynchro());
    EXPECT_EQ(server.callCount(QStringLiteral("backup-password")), 1);
    // Backups are sealed for a key pair whose private half is kept on this device, so the test
    // needs that pair to read the deposit. It is dereferenced at once and therefore has to exist.
    const Base64KeyPair keyPair = *await(ProDevicePasswordBackupKeyPairPersistor::get(index));
    const Json backups = Json::parse(server.passwordBackupsJson(kEmail).toStdString());
    // The backups are a JSON object keyed by device id; at() throws, and so fails the test, when
    // this device has no entry.
    const QString sealed =
        QString::fromStdString(backups.at(opened->description().deviceId.toStdString()).get<std::string>());
    // The call count alone would not tell which password was deposited; opening the sealed text
    // does.
    EXPECT_EQ(VornalisCryptographyV2::decryptWithPrivateKey(sealed, keyPair), kNewPassword);
    server.clearCalls();
    await(opened->launchProVaultSynchro());
    // With the deposit made, nothing is pending, so a further synchronisation must not send the
    // backup again.
    EXPECT_EQ(server.callCount(QStringLiteral("backup-password")), 0);
}

// The reset screen's two stories, recorded.
struct ResetRun {
    // Callback names in the order they ran. Comparing the whole list also proves that no other
    // callback fired.
    QStringList calls;
    // Stays null unless the error callback ran.
    std::exception_ptr error;
    // The failures handed over with a success: steps that did not go through although the password
    // was changed.
    std::vector<std::exception_ptr> notDone;
};

// Starts from a locked vault with one account already on the server, so that a reset has to get at
// the content through the backup and must bring that account back.
class ProPasswordResetTest : public ProPasswordTest {
protected:
    void SetUp() override
    {
        ProPasswordTest::SetUp();
        opened->queueEvent(newAccount(opened->content()->nextElementID(), QStringLiteral("Survives the reset")));
        await(opened->launchProVaultSynchro());
        await(opened->lock());
    }
    ResetRun request()
    {
        ResetRun run;
        RequestProPasswordResetCallbacks callbacks{[&run](std::exception_ptr e) {
                                                       run.calls.append("error");
                                                       run.error = e;
                                                   },
                                                   [&run] { run.calls.append("mailSent"); },
                                                   [&run] { run.calls.append("adminCheck"); }};
        // The callbacks write into the local `run` by reference, so the story has to finish before
        // it is returned.
        await(storyRequestMasterPasswordReset(callbacks, index));
        return run;
    }
    // An empty newPassword stands for a user who leaves the prompt without choosing one.
    ResetRun verify(const QString& code, std::optional<QString> newPassword)
    {
        ResetRun run;
        VerifyProPasswordResetCallbacks callbacks;
        callbacks.onError = [&run](std::exception_ptr e) {
            run.calls.append("error");
            run.error = e;
        };
        callbacks.onSuccess = [&run](std::vector<std::exception_ptr> notDone) {
            run.calls.append("success");
            run.notDone = std::move(notDone);
        };
        callbacks.askNewPassword = [&run, newPassword]() -> QCoro::Task<std::optional<QString>> {
            run.calls.append("ask");
            co_return newPassword;
        };
        callbacks.onDone = [&run] { run.calls.append("done"); };
        await(storyVerifyMasterPasswordResetCode(callbacks, code, index));
        return run;
    }
};

TEST_F(ProPasswordResetTest, TheBackupGivesTheVaultANewPassword)
{
    EXPECT_EQ(request().calls, QStringList{QStringLiteral("mailSent")});
    // A wrong code, then the right one with the prompt left: the vault stays locked.
    const ResetRun wrong = verify(QStringLiteral("not the code"), kNewPassword);
    // There is no "ask": a wrong code is refused before the user is prompted for a password.
    EXPECT_EQ(wrong.calls, QStringList{QStringLiteral("error")});
    EXPECT_TRUE(isA<PasswordResetRequestBadTokenException>(wrong.error));
    server.clearCalls();
    EXPECT_EQ(verify(server.resetToken(kEmail), std::nullopt).calls, QStringList{QStringLiteral("ask")});
    for (const FakeOrgServer::Call& call : server.calls()) {
        EXPECT_EQ(call.route, QStringLiteral("get-password-backup")); // the backup only
    }
    // Leaving the prompt must not leave the vault open or a recovered password in memory.
    EXPECT_FALSE(opened->isUnlocked());
    EXPECT_FALSE(opened->hasMasterPassword());

    // No new request was made since the abandoned attempt, so leaving the prompt does not use up
    // the reset.
    const ResetRun done = verify(server.resetToken(kEmail), kNewPassword);
    EXPECT_EQ(done.calls, (QStringList{QStringLiteral("ask"), QStringLiteral("success"), QStringLiteral("done")}));
    EXPECT_TRUE(opened->isUnlocked());
    EXPECT_TRUE(opened->checkPassword(kNewPassword));
    EXPECT_EQ(namesOf(serverContent(kEmail, kNewPassword)), QStringList{QStringLiteral("Survives the reset")});
    // The reset also makes the vault the current one, as the user is taken straight into it.
    EXPECT_EQ(appState->currentVault(), (CurrentVault{index, true}));
    EXPECT_TRUE(done.notDone.empty());
    // The next unlock takes the new password.
    await(opened->lock());
    EXPECT_TRUE(unlock(index, {kPassword, kNewPassword}).opened);
}

TEST_F(ProPasswordResetTest, KnownRefusalsReachTheScreen)
{
    server.setResetNeedsAdmin(true);
    // When an administrator has to agree, the request ends with "adminCheck" in place of
    // "mailSent".
    EXPECT_EQ(request().calls, QStringList{QStringLiteral("adminCheck")});
    const ResetRun early = verify(server.resetToken(kEmail), kNewPassword);
    EXPECT_TRUE(isA<PasswordResetRequestNotYetAuthorizedException>(early.error));
    server.approveReset(kEmail);
    // Approval comes first, so that the next refusal can only be due to the expiry and not to the
    // missing approval.
    server.expireReset(kEmail);
    const ResetRun late = verify(server.resetToken(kEmail), kNewPassword);
    EXPECT_EQ(late.calls, QStringList{QStringLiteral("error")});
    EXPECT_TRUE(isA<PasswordResetRequestExpiredTokenException>(late.error));
    // Neither refused attempt may have touched the copy on the server.
    EXPECT_TRUE(serverOpensWith(kPassword));
}

TEST_F(ProPasswordResetTest, AResetWhoseBackupsCannotBeDepositedStillOpensTheVault)
{
    request();
    server.injectOnce(QStringLiteral("backup-password"), 500, "{}");
    const ResetRun done = verify(server.resetToken(kEmail), kNewPassword);
    // The same sequence as a complete reset: the failed deposit does not turn the success into an
    // error.
    EXPECT_EQ(done.calls, (QStringList{QStringLiteral("ask"), QStringLiteral("success"), QStringLiteral("done")}));
    EXPECT_TRUE(opened->isUnlocked());
    EXPECT_TRUE(serverOpensWith(kNewPassword));
    EXPECT_TRUE(reporter->reported(QStringLiteral("storyVerifyMasterPasswordResetCode")));
    // The success says what was not done: the backups, as a failure of the family.
    ASSERT_EQ(done.notDone.size(), 1u);
    EXPECT_TRUE(isA<VornalisException>(done.notDone.front()));
}

} // namespace
} // namespace vornalis::test
