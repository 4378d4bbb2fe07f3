// Enrolling a device, confirming it with the e-mailed code, the first unlock that creates the
// vault, and the next unlocks.
#include "business_logic/business_state/pro_vault/pro_vault_offline_cache.h"
#include "pro_engine_fixture.h"

namespace vornalis::test {
namespace {

// Rethrows the stored exception to read its class name, and gives "other" outside the
// VornalisException family. The pointer must not be null, so the failure callback has to have run
// before.
QString failureClass(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const VornalisException& e) {
        return e.className();
    } catch (...) {
    }
    return QStringLiteral("other");
}

// One device goes through the whole path: pending unlock, wrong code, right code, declined
// password, chosen password, first edit. Each step starts from the state left by the one before,
// so they cannot be reordered.
TEST_F(ProEngineTest, EnrolConfirmTheCodeThenTheFirstUnlockCreatesTheVault)
{
    // Set before enrol, because the policy decides how the server answers it: here the device has
    // to be confirmed instead of being authorised at once.
    server.setNewDevicePolicy(FakeOrgServer::NewDevicePolicy::mailSent);
    const std::int64_t index = enrol(kEmail);
    // Key files carry the vault's index, which keeps the keys of several vaults apart in one
    // directory: index 3 gives names that begin with "v6-vault3.".
    const QString prefix = QStringLiteral("v6-vault%1.").arg(index);
    EXPECT_TRUE(filesOn(deviceA).contains(prefix + QStringLiteral("deviceAuthenticationKeyPair.txt")));
    EXPECT_TRUE(filesOn(deviceA).contains(prefix + QStringLiteral("devicePasswordBackupKeyPair.txt")));
    ASSERT_EQ(vaultList->rawVaultList().proVaultList.size(), 1);
    // The counter moves one past the index just given, so the next vault gets another one.
    EXPECT_EQ(vaultList->rawVaultList().nextVaultIndex, index + 1);
    const QString deviceId = vault(index)->description().deviceId;

    // Not confirmed yet: the unlock opens the e-mail confirmation.
    UnlockRun pending = unlock(index, {});
    EXPECT_FALSE(pending.opened);
    EXPECT_EQ(pending.pendingAuthorizations, 1);

    std::exception_ptr known;
    bool confirmed = false;
    // A wrong code has to come through the last callback as a known failure; the first two fail
    // the test if they are called at all.
    const ProSetupStory::ValidateEmailCallbacks validate{
        [] { ADD_FAILURE(); }, [](std::exception_ptr) { ADD_FAILURE(); }, [&] { confirmed = true; },
        [&](std::exception_ptr e) { known = e; }};
    await(ProSetupStory::onValidateEmail(QStringLiteral("000000"), index, validate));
    EXPECT_EQ(failureClass(known), QStringLiteral("WrongValidationCodeException"));
    // The earlier wrong code does not use up the enrolment: the right one still confirms it.
    // `known` keeps the first failure, so `confirmed` alone tells the outcome here.
    await(ProSetupStory::onValidateEmail(server.validationCode(kEmail, deviceId), index, validate));
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(appState->initialProVaultIndex(), index);

    // The server holds no data yet: declining the first password creates nothing.
    EXPECT_FALSE(unlock(index, {}, std::nullopt).opened);
    EXPECT_TRUE(server.vaultData(kEmail).isEmpty());

    const UnlockRun created = unlock(index, {}, kPassword);
    ASSERT_TRUE(created.opened);
    EXPECT_TRUE(vault(index)->isUnlocked());
    const Json content = serverContent(kEmail, kPassword);
    // The device that creates the vault lists its own backup public key in the encrypted content,
    // under the identifier it received at enrolment.
    EXPECT_EQ(content.at("devicePasswordBackupPublicKeyList").at(0).at("deviceId").get<std::string>(),
              deviceId.toStdString());
    EXPECT_TRUE(server.passwordBackupsJson(kEmail).contains(deviceId.toUtf8()));

    // An edit reaches the server.
    const auto opened = vault(index);
    // queueEvent leaves the change in pendingEvents; the awaited synchronisation sends it. Hence
    // the checks below on three places: the server's content, the emptied queue and the unlocked
    // state.
    opened->queueEvent(newAccount(opened->content()->nextElementID(), QStringLiteral("Bank")));
    await(opened->launchProVaultSynchroThenRefreshState());
    EXPECT_EQ(namesOf(serverContent(kEmail, kPassword)), QStringList{QStringLiteral("Bank")});
    EXPECT_TRUE(opened->pendingEvents().isEmpty());
    EXPECT_EQ(opened->unlockedState()->internetAccounts.size(), 1);
}

TEST_F(ProEngineTest, TheMasterPasswordIsCheckedOnlyWhileOpenAndARefusedOneIsNotKept)
{
    const std::int64_t index = enrol(kEmail);
    ASSERT_TRUE(unlock(index, {}, kPassword).opened);
    const auto opened = vault(index);
    EXPECT_TRUE(opened->checkPassword(kPassword));
    // One letter short of the password: a prefix must not match, nor must an empty string.
    EXPECT_FALSE(opened->checkPassword(QStringLiteral("correct hors")));
    EXPECT_FALSE(opened->checkPassword(QString()));
    await(opened->lock());
    // After a lock even the right password gives false, so false from checkPassword does not by
    // itself mean a wrong password.
    EXPECT_FALSE(opened->checkPassword(kPassword));
    // A change made while locked would reach the server after the next unlock: it is refused.
    EXPECT_THROW(opened->queueEvent(newAccount(QStringLiteral("9"), QStringLiteral("late"))), VaultLockedException);

    // Both candidates go through the same prompt: the first check fails, the prompt stays open and
    // the second check succeeds.
    const UnlockRun run = unlock(index, {QStringLiteral("wrong"), kPassword});
    ASSERT_TRUE(run.opened);
    // Stops the test on another size, because the lines below index into the vector.
    ASSERT_EQ(run.checks.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<CheckPasswordFailed>(run.checks[0]));
    EXPECT_TRUE(std::holds_alternative<CheckPasswordSuccess>(run.checks[1]));
    await(vault(index)->lock());

    // A refused candidate leaves nothing held.
    const UnlockRun refused = unlock(index, {QStringLiteral("wrong")});
    EXPECT_FALSE(refused.opened);
    EXPECT_FALSE(vault(index)->hasMasterPassword());
    EXPECT_FALSE(vault(index)->checkPassword(QStringLiteral("wrong")));
}

TEST_F(ProEngineTest, AnAddressAlreadyEnrolledOnThatServerOpensItsVault)
{
    const std::int64_t first = enrol(kEmail);
    // The same address in capitals, on the same server written with its default path.
    const std::int64_t again = enrol(QStringLiteral("Alice@Org.Example"), server.baseUrl() + QStringLiteral("/1"));
    // Neither the letter case of the address nor the default path makes a different vault: the
    // first index comes back and the list keeps one entry.
    EXPECT_EQ(again, first);
    EXPECT_EQ(vaultList->rawVaultList().proVaultList.size(), 1);
    EXPECT_EQ(appState->initialProVaultIndex(), first);
    // Another address on the same server: a new vault with the same device identifier.
    const std::int64_t second = enrol(QStringLiteral("bob@org.example"));
    EXPECT_NE(second, first);
    // Vaults on one server share the identifier, so it cannot be used alone to tell them apart.
    EXPECT_EQ(vault(second)->description().deviceId, vault(first)->description().deviceId);
}

TEST_F(ProEngineTest, AChangedAddressRewritesTheVaultListAndTheUnlockGoesOn)
{
    const std::int64_t index = enrol(kEmail);
    ASSERT_TRUE(unlock(index, {}, kPassword).opened);
    await(vault(index)->lock());
    // Holding this pointer keeps the old orchestrator alive, so the new one cannot get the same
    // address in memory and the comparison below stays meaningful.
    const auto before = vault(index);
    // Changed while the vault is locked, so the client meets the new address during the next
    // unlock.
    server.setNewEmailAddress(kEmail, QStringLiteral("alice.new@org.example"));
    const UnlockRun run = unlock(index, {kPassword});
    EXPECT_TRUE(run.opened);
    EXPECT_NE(vault(index), before);
    ASSERT_EQ(vaultList->rawVaultList().proVaultList.size(), 1);
    EXPECT_EQ(vaultList->rawVaultList().proVaultList.at(0).email, QStringLiteral("alice.new@org.example"));
}

// A key file lost on this device must not be taken for a decision of the server: the unlock fails,
// but the vault's entry and its other key file stay.
TEST_F(ProEngineTest, AMissingDeviceKeyIsAnErrorNotARevocation)
{
    const std::int64_t index = enrol(kEmail);
    ASSERT_TRUE(unlock(index, {}, kPassword).opened);
    await(vault(index)->lock());
    ASSERT_TRUE(
        QFile::remove(deviceA.path() + QStringLiteral("/v6-vault%1.deviceAuthenticationKeyPair.txt").arg(index)));
    const UnlockRun run = unlock(index, {kPassword});
    EXPECT_FALSE(run.opened);
    // Looks for the absence of this one error and leaves open which other error is shown.
    EXPECT_TRUE(std::find(run.errors.begin(), run.errors.end(), UiStoryOnSelectVaultForUnlockErrors::deviceRevoked)
                == run.errors.end());
    EXPECT_EQ(vaultList->rawVaultList().proVaultList.size(), 1);
    EXPECT_TRUE(filesOn(deviceA).contains(QStringLiteral("v6-vault%1.devicePasswordBackupKeyPair.txt").arg(index)));
    EXPECT_TRUE(reportedClasses(*reporter).contains(QStringLiteral("DeviceKeyUnavailableException")));
}

TEST_F(ProEngineTest, ABiometricPasswordTheServerRefusesIsReplacedByTheTypedOne)
{
    const std::int64_t index = enrol(kEmail);
    ASSERT_TRUE(unlock(index, {}, kPassword).opened);
    // Done while the vault is open, before the lock, so that the next unlock can take the password
    // from the biometric store.
    await(vault(index)->setupAuthenticationWithBiometrics());
    await(vault(index)->lock());

    // Behind biometrics: no prompt.
    const UnlockRun quick = unlock(index, {});
    EXPECT_TRUE(quick.opened);
    EXPECT_EQ(quick.prompts, 0);
    await(vault(index)->lock());

    // Must match the name under which the client stores the password, since the next line replaces
    // that value: index 3 gives "vault3.PASSWORD".
    const QString item = QStringLiteral("vault%1.PASSWORD").arg(index);
    // Written straight into the store, as if the master password had changed since biometrics were
    // set up.
    platform->items[item] = QStringLiteral("an older password");
    const UnlockRun outdated = unlock(index, {kPassword});
    EXPECT_TRUE(outdated.opened);
    // Compares the whole list: the outdated password is reported exactly once, and the typed one
    // causes no further error.
    EXPECT_EQ(outdated.errors,
              std::vector<UiStoryOnSelectVaultForUnlockErrors>{
                  UiStoryOnSelectVaultForUnlockErrors::outdatedBiometricPassword});
    // The typed password has replaced the old one in the store, so the next biometric unlock does
    // not start from the outdated value.
    EXPECT_EQ(platform->items.value(item), kPassword);
    await(vault(index)->lock());

    // Biometrics no longer enrolled: the set-up goes and the next unlock asks for the password.
    platform->promptStatus = BiometryGetStatus::notEnrolled;
    // One prompt, against none in the quick unlock above: the password is asked for although an
    // item was still stored when the unlock began.
    EXPECT_EQ(unlock(index, {kPassword}).prompts, 1);
    EXPECT_FALSE(platform->items.contains(item));
    EXPECT_FALSE(await(vault(index)->isBiometrySetup()));
}

} // namespace
} // namespace vornalis::test
