// Devices of an organisation vault and the removal of the vault from this device: revoking this
// device, the server's revocations, and the removal from this device only when the server is gone.
#include "business_logic/business_state/pro_vault/pro_vault_offline_cache.h"
#include "business_logic/stories/pro_vault/pro_device_stories.h"
#include "business_logic/stories/vault_removal/delete_vault.h"
#include "pro_engine_fixture.h"

namespace vornalis::test {
namespace {

// Removal is judged from three sides: the files on the device, the vault list and the device's
// status on the server.
class ProRemovalTest : public ProEngineTest {
protected:
    // Unlocks twice on purpose. The first unlock follows enrolment; only the second, with the
    // password, writes the offline copy that the tests expect to see removed.
    void openVault()
    {
        index = enrol(kEmail);
        ASSERT_TRUE(unlock(index, {}, kPassword).opened);
        await(vault(index)->lock());
        ASSERT_TRUE(unlock(index, {kPassword}).opened); // writes the offline copy
        // Remembered here so that the server can be asked about this device after the vault has
        // been removed.
        deviceId = vault(index)->description().deviceId;
    }
    QStringList filesOfVault()
    {
        // The anchor and the escaped dot keep other vaults out: for index 1, "v6-vault1.x" matches
        // but "v6-vault12.x" does not.
        return filesOn(deviceA).filter(QRegularExpression(QStringLiteral("^v6-vault%1\\.").arg(index)));
    }
    // Looks at the whole list and not at `index`, so it tells something about one vault only while
    // no other is enrolled.
    bool listed() const { return !vaultList->rawVaultList().proVaultList.isEmpty(); }

    // Deletes the locked vault from the vault list; `localOnly` answers the removal-from-this-device
    // question (counted in `localOnlyQuestions`).
    void deleteLocked(bool localOnly)
    {
        // Agrees to the two ordinary confirmations, so that only the answer to the local-only
        // question varies between tests.
        const AsyncConfirmation yes = []() -> QCoro::Task<bool> { co_return true; };
        const AsyncConfirmation askLocalOnly = [this, localOnly]() -> QCoro::Task<bool> {
            ++localOnlyQuestions;
            co_return localOnly;
        };
        await(storyDeleteLockedVault([this] { ++errors; }, yes, yes,
                                     VaultPublicDescription(vault(index)->description()), askLocalOnly));
    }

    std::int64_t index = 0;
    QString deviceId;
    int errors = 0;
    int localOnlyQuestions = 0;
};

TEST_F(ProRemovalTest, RevokingThisDeviceRemovesEveryFileOfTheVault)
{
    openVault();
    ASSERT_FALSE(filesOfVault().isEmpty());
    appState->setCurrentVault(index, true);
    const QList<ProAuthorizedDevice> devices = await(vault(index)->getAuthorizedDevices());
    ASSERT_EQ(devices.size(), 1);
    bool thisDevice = false;
    bool done = false;
    // The string callback must not run. The other two set flags, both expected: one for the
    // revoked device being this one, one for the end of the story.
    RevokeProDeviceCallbacks callbacks{[](QString) { ADD_FAILURE(); }, [&] { thisDevice = true; }, [&] { done = true; },
                                       []() -> QCoro::Task<bool> { co_return true; }};
    await(storyRevokeProDevice(devices.first(), callbacks));
    EXPECT_TRUE(thisDevice && done);
    EXPECT_TRUE(filesOfVault().isEmpty());
    EXPECT_FALSE(listed());
    EXPECT_FALSE(vault(index)->isUnlocked()); // still registered, locked
    // The revocation has to reach the server too, not just clean up this device.
    EXPECT_EQ(server.deviceStatus(kEmail, deviceId), FakeOrgServer::DeviceStatus::revoked);
}

// Two statuses with different effects: deactivation by an administrator removes only the offline
// copy and keeps the vault listed, while a revocation removes everything.
TEST_F(ProRemovalTest, TheServersRevocationsDecideWhatIsRemoved)
{
    openVault();
    await(vault(index)->lock());
    // Deactivated by an administrator: the offline copy goes, the vault stays.
    server.setDeviceStatus(kEmail, deviceId, FakeOrgServer::DeviceStatus::revokedByAdmin);
    const UnlockRun deactivated = unlock(index, {kPassword});
    EXPECT_EQ(
        deactivated.errors,
        std::vector<UiStoryOnSelectVaultForUnlockErrors>{UiStoryOnSelectVaultForUnlockErrors::deactivatedByAdmin});
    EXPECT_FALSE(ProVaultOfflineCache::hasOfflineCache(index));
    EXPECT_TRUE(listed());

    // Revoked: the vault and all its files go.
    server.setDeviceStatus(kEmail, deviceId, FakeOrgServer::DeviceStatus::revoked);
    const UnlockRun revoked = unlock(index, {kPassword});
    EXPECT_FALSE(revoked.opened);
    EXPECT_EQ(revoked.errors,
              std::vector<UiStoryOnSelectVaultForUnlockErrors>{UiStoryOnSelectVaultForUnlockErrors::deviceRevoked});
    EXPECT_FALSE(listed());
    EXPECT_TRUE(filesOfVault().isEmpty());
}

TEST_F(ProRemovalTest, ARevocationFoundWhileSynchronisingRemovesTheVault)
{
    openVault();
    int uiEffects = 0;
    ProVaultOrchestrator::onProVaultRevokedUIEffect = [&]() -> QCoro::Task<void> {
        ++uiEffects;
        co_return;
    };
    const auto opened = vault(index);
    opened->queueEvent(newAccount(opened->content()->nextElementID(), QStringLiteral("x")));
    // The "outdated" answer makes the synchronisation download the server's version, and that
    // download then meets the 403 which reveals the revocation.
    server.injectOnce(QStringLiteral("update-vault-data"), 409, R"({"error":"outdated"})");
    server.setDeviceStatus(kEmail, deviceId, FakeOrgServer::DeviceStatus::revoked);
    server.injectOnce(QStringLiteral("get-vault-data"), 403, R"({"error":"revoked"})");
    // The exception still reaches the caller, with the removal and the single UI effect done by
    // then.
    EXPECT_THROW(await(opened->launchProVaultSynchro()), ProDeviceRevokedException);
    EXPECT_EQ(uiEffects, 1);
    EXPECT_FALSE(listed());
    EXPECT_TRUE(filesOfVault().isEmpty());
}

TEST_F(ProRemovalTest, AVaultWhoseServerIsGoneIsRemovedFromThisDeviceOnlyOnceTheUserAgrees)
{
    openVault();
    await(vault(index)->lock());
    // A 404 and an unreachable server both count as gone. The user is then asked, and a refusal
    // keeps the vault without counting as an error.
    server.injectOnce(QStringLiteral("revoke-device"), 404, QByteArray());
    deleteLocked(false);
    EXPECT_EQ(localOnlyQuestions, 1);
    EXPECT_TRUE(listed());
    EXPECT_EQ(errors, 0);

    server.setUnreachable(true);
    deleteLocked(true);
    // The counter runs on through the test: one question from the first attempt, one from this
    // one.
    EXPECT_EQ(localOnlyQuestions, 2);
    EXPECT_FALSE(listed());
    EXPECT_TRUE(filesOfVault().isEmpty());
}

TEST_F(ProRemovalTest, AServerThatNoLongerAcceptsTheDeviceLetsTheVaultGoWithoutAsking)
{
    openVault();
    await(vault(index)->lock());
    // A 401 means the server no longer knows this device as valid, so there is nothing left to
    // revoke there.
    server.injectOnce(QStringLiteral("revoke-device"), 401, R"({})");
    // Answers no on purpose: had the question been asked, the vault would have stayed.
    deleteLocked(false);
    EXPECT_EQ(localOnlyQuestions, 0);
    EXPECT_FALSE(listed());

    // Any other refusal keeps the vault and tells the user.
    const std::int64_t other = enrol(QStringLiteral("bob@org.example"));
    // deleteLocked() works on the member, so it has to point to the second vault.
    index = other;
    server.injectOnce(QStringLiteral("revoke-device"), 500, QByteArray("oops"));
    // Answers yes on purpose: had the question been asked, the vault would be gone. That it is
    // still listed shows that a 500 does not lead to a local removal.
    deleteLocked(true);
    EXPECT_EQ(localOnlyQuestions, 0);
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(listed());
}

} // namespace
} // namespace vornalis::test
