// The offline copy of an organisation vault: written from the server's data with its password
// challenge masked, opened read-only when the server cannot be reached, and the changes made
// offline uploaded when the network returns.
#include "business_logic/business_state/pro_vault/pro_vault_offline_cache.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "pro_engine_fixture.h"
#include "support/refused_writes.h"

#include <cerrno>

#include <nlohmann/json.hpp>

namespace vornalis::test {
namespace {

TEST(ProOfflineCacheText, TheChallengeFieldsAreMaskedInPlace)
{
    EXPECT_EQ(ProVaultOfflineCache::hideChallenges(QStringLiteral("a-b-c-d-e-fgh-ij-k-l")),
              QStringLiteral("a-b-c-d-e-***-**-k-l"));
    EXPECT_EQ(ProVaultOfflineCache::hideChallenges(QStringLiteral("a-b-c-d-e--")), QStringLiteral("a-b-c-d-e--"));
    EXPECT_THROW(ProVaultOfflineCache::hideChallenges(QStringLiteral("a-b-c-d-e-f")), std::invalid_argument);
}

class ProOfflineTest : public ProEngineTest {
protected:
    std::optional<RawProVaultOfflineCacheContent> cache()
    {
        return await(ProVaultOfflineCache::readOfflineCache(index));
    }
    std::int64_t index = 0;
};

TEST_F(ProOfflineTest, TheCopyIsOpenedWhenTheServerCannotBeReachedAndOfflineChangesGoUpWhenItReturns)
{
    index = enrol(kEmail);
    ASSERT_TRUE(unlock(index, {}, kPassword).opened);
    EXPECT_FALSE(ProVaultOfflineCache::hasOfflineCache(index)); // a new vault's first upload is no download
    await(vault(index)->lock());
    ASSERT_TRUE(unlock(index, {kPassword}).opened);

    // The copy holds the server's snapshot with its challenge masked.
    const std::optional<RawProVaultOfflineCacheContent> written = cache();
    ASSERT_TRUE(written);
    const QStringList onServer = server.vaultData(kEmail).split(QLatin1Char('-'));
    const QStringList cached = written->encryptedDataWithoutChallenge.split(QLatin1Char('-'));
    ASSERT_EQ(cached.size(), onServer.size());
    for (int i = 0; i < onServer.size(); ++i) {
        EXPECT_EQ(cached[i], i == 5 || i == 6 ? QString(onServer[i].size(), QLatin1Char('*')) : onServer[i]) << i;
    }
    EXPECT_EQ(written->lastUpdatedAt, server.lastUpdatedAt(kEmail));
    await(vault(index)->lock());

    server.setUnreachable(true);
    const UnlockRun offline = unlock(index, {QStringLiteral("wrong"), kPassword});
    ASSERT_TRUE(offline.opened);
    EXPECT_TRUE(offline.errors.empty());
    ASSERT_EQ(offline.checks.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<CheckPasswordFailed>(offline.checks[0]));
    EXPECT_TRUE(appState->proCacheMode());
    // Locked and opened offline once more.
    await(vault(index)->lock());
    ASSERT_TRUE(unlock(index, {kPassword}).opened);

    const auto opened = vault(index);
    opened->queueEvent(newAccount(opened->content()->nextElementID(), QStringLiteral("Offline")));
    EXPECT_THROW(await(opened->launchProVaultSynchroThenRefreshState()), HttpTransportException);
    EXPECT_EQ(opened->pendingEvents().size(), 1);
    EXPECT_EQ(opened->unlockedState()->internetAccounts.size(), 1);

    // The network returns while the window is hidden: nothing is sent.
    server.setUnreachable(false);
    server.clearCalls();
    appState->setAppVisible(false);
    await(ProVaultOfflineCache::onConnectivityRestored());
    EXPECT_TRUE(server.calls().isEmpty());
    appState->setAppVisible(true);
    await(ProVaultOfflineCache::onConnectivityRestored());
    EXPECT_EQ(namesOf(serverContent(kEmail, kPassword)), QStringList{QStringLiteral("Offline")});
    EXPECT_TRUE(opened->pendingEvents().isEmpty());
    EXPECT_EQ(appState->syncState(), SyncState::success);
    // The copy followed the accepted upload.
    EXPECT_EQ(cache()->lastUpdatedAt, server.lastUpdatedAt(kEmail));
}

TEST_F(ProOfflineTest, WithoutACopyAnUnreachableServerIsAConnectionIssue)
{
    server.setAllowedOffline(false);
    index = enrol(kEmail);
    ASSERT_TRUE(unlock(index, {}, kPassword).opened);
    await(vault(index)->lock());
    ASSERT_TRUE(unlock(index, {kPassword}).opened);
    EXPECT_FALSE(ProVaultOfflineCache::hasOfflineCache(index));
    await(vault(index)->lock());
    server.setUnreachable(true);
    const UnlockRun run = unlock(index, {kPassword});
    EXPECT_FALSE(run.opened);
    EXPECT_EQ(run.errors,
              std::vector<UiStoryOnSelectVaultForUnlockErrors>{UiStoryOnSelectVaultForUnlockErrors::connectionIssue});
}

TEST_F(ProOfflineTest, PatchesNeverCreateACopyAndKeepEveryRecordUpdate)
{
    index = 4;
    const auto record = [](std::int64_t id, const char* name) {
        return ProSharedVaultRemoteData{
            id, QString::fromLatin1(name), false, QStringLiteral("d"), QStringLiteral("k"), QStringLiteral("t")};
    };
    await(ProVaultOfflineCache::updateProVaultOfflineCache(true, QStringLiteral("t"),
                                                           QStringLiteral("a-b-c-d-e-f-g-h-i"), index));
    await(ProVaultOfflineCache::updateProSharedVaultOfflineCache(true, record(1, "one"), index));
    EXPECT_FALSE(ProVaultOfflineCache::hasOfflineCache(index));

    await(ProVaultOfflineCache::updateFullOfflineCache(true, true, QStringLiteral("t1"),
                                                       QStringLiteral("a-b-c-d-e-f-g-h-i"), {record(1, "one")}, index));
    // Updates of several shared vaults at once: none is lost.
    auto a = ProVaultOfflineCache::updateProSharedVaultOfflineCache(true, record(1, "one renamed"), index);
    auto b = ProVaultOfflineCache::updateProSharedVaultOfflineCache(true, record(2, "two"), index);
    auto c = ProVaultOfflineCache::updateProSharedVaultOfflineCache(true, record(3, "three"), index);
    await(std::move(a));
    await(std::move(b));
    await(std::move(c));
    const auto patched = cache();
    ASSERT_EQ(patched->sharedVaults.size(), 3);
    EXPECT_EQ(patched->sharedVaults[0].name, QStringLiteral("one renamed"));
    await(ProVaultOfflineCache::removeProSharedVaultOfflineCache(true, 2, index));
    EXPECT_EQ(cache()->sharedVaults.size(), 2);

    // The organisation no longer allows it: any write deletes the copy.
    await(ProVaultOfflineCache::updateProSharedVaultOfflineCache(false, record(1, "one"), index));
    EXPECT_FALSE(ProVaultOfflineCache::hasOfflineCache(index));

    // An empty file exists but holds no copy.
    await(ProVaultOfflineCachePersistor::write(index, QString()));
    EXPECT_TRUE(ProVaultOfflineCache::hasOfflineCache(index));
    EXPECT_FALSE(cache().has_value());
}

} // namespace
// Once the server accepted a change, a copy that the disk refuses to write does not make the
// operation fail (a retry would make the element twice): the copy keeps the last accepted version.
TEST_F(ProOfflineTest, ARefusedCopyWriteAfterAnAcceptedChangeIsNoFailureOfTheChange)
{
    index = enrol(kEmail);
    ASSERT_TRUE(unlock(index, {}, kPassword).opened);
    await(vault(index)->lock());
    ASSERT_TRUE(unlock(index, {kPassword}).opened);
    const QString stampBefore = cache()->lastUpdatedAt;
    const auto opened = vault(index);

    RefusedWrites refused;
    refused.refuse(ProVaultOfflineCachePersistor::fileName(index), ENOSPC);
    await(opened->createInternetAccount({.name = QStringLiteral("Mail"),
                                         .login = QStringLiteral("me"),
                                         .password = QStringLiteral("pw"),
                                         .urls = {QStringLiteral("https://mail.example")},
                                         .parentID = kRootFolderId}));
    EXPECT_EQ(namesOf(serverContent(kEmail, kPassword)), QStringList{QStringLiteral("Mail")});
    EXPECT_EQ(opened->unlockedState()->internetAccounts.size(), 1);
    EXPECT_TRUE(opened->pendingEvents().isEmpty());
    EXPECT_EQ(cache()->lastUpdatedAt, stampBefore);

    // Space is back: the next accepted change brings the copy up to date.
    refused.allow();
    await(opened->createSecureCode(
        {.name = QStringLiteral("Door"), .code = QStringLiteral("1"), .parentID = kRootFolderId}));
    EXPECT_EQ(cache()->lastUpdatedAt, server.lastUpdatedAt(kEmail));
}

} // namespace vornalis::test
