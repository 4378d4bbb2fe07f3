// Removing a personal vault from this device, creating and renaming through the stories.
#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/perso_vault/create_perso_vault_story.h"
#include "business_logic/stories/vault_removal/delete_vault.h"
#include "business_logic/stories/vault_removal/substory_revoke_and_delete_perso_vault.h"
#include "business_logic/stories/vault_setup/rename_vault.h"
#include "perso/perso_engine_fixture.h"

#include <QFile>
#include <nlohmann/json.hpp>

using namespace vornalis;
using vornalis::test::PersoEngineTest;

namespace {

// Reads the keys from the settings file on disk, not through the persistors, so leftovers of a
// removed vault show up. A file that cannot be opened gives an empty list, so a test should also
// expect some key to be present.
QStringList settingKeys(const QTemporaryDir& dir)
{
    QFile file(dir.filePath(QStringLiteral("v6-settings.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const Json object = json::parse(file.readAll());
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.append(QString::fromStdString(it.key()));
    }
    return keys;
}

// The prefix must end with its separator: "VAULT_1_" leaves out "VAULT_10_...", while "VAULT_1"
// would take both.
QStringList withPrefix(const QStringList& list, const QString& prefix)
{
    QStringList out;
    for (const QString& item : list) {
        if (item.startsWith(prefix)) {
            out.append(item);
        }
    }
    return out;
}

} // namespace

// Indexes 1 and 10 are used together because one begins with the other: erasing by a prefix
// without its separator would also take the files and settings of vault 10.
TEST_F(PersoEngineTest, RemovingAnUnlockedVaultRevokesThisDeviceAndErasesOnlyThatVault)
{
    auto first = createVault(1, QStringLiteral("One"));
    test::await(vaultList->addPersoVault(first));
    auto tenth = createVault(10, QStringLiteral("Ten"));
    test::await(vaultList->addPersoVault(tenth));
    sync(first);
    sync(tenth);
    // Both vaults get a stored delay, so there is one setting to erase and one that must survive.
    test::await(LockDelayPersistor::setAutolockDelayInSeconds(1, 60));
    test::await(LockDelayPersistor::setAutolockDelayInSeconds(10, 90));
    // The id is read while the vault is open, as the removal locks it.
    const QString syncId = syncIdOf(*first);

    test::await(subStoryRevokeAndDeletePersoVault(1));

    // The other devices learn that this one left, and the server revoked it.
    EXPECT_EQ(server->callCount(QStringLiteral("revoke-device")), 1);
    ASSERT_TRUE(server->deviceStatus(syncId, 1).has_value());
    EXPECT_TRUE(server->deviceStatus(syncId, 1)->revoked);
    EXPECT_EQ(server->vaultEvents(syncId).size(), 3); // key, device, device removal

    EXPECT_FALSE(first->isUnlocked());
    EXPECT_TRUE(withPrefix(filesOn(deviceA), QStringLiteral("v6-vault1.")).isEmpty());
    EXPECT_EQ(withPrefix(filesOn(deviceA), QStringLiteral("v6-vault10.")), QStringList({"v6-vault10.DATA.txt"}));
    const QStringList keys = settingKeys(deviceA);
    // The stored delay is gone, but the removal leaves the biometry key in place, so one key is
    // expected here and not an empty list.
    EXPECT_EQ(withPrefix(keys, QStringLiteral("VAULT_1_")), QStringList({"VAULT_1_USES_BIOMETRY"}));
    EXPECT_TRUE(keys.contains(QStringLiteral("VAULT_10_AUTO_LOCK_DELAY_IN_SECONDS")));
    EXPECT_EQ(test::await(LockDelayPersistor::getAutolockDelayInSeconds(10)), 90);

    ASSERT_EQ(vaultList->rawVaultList().persoVaultList.size(), 1);
    EXPECT_EQ(vaultList->rawVaultList().persoVaultList[0].index, 10);
    // The next index stays at 11; the freed index 1 is not handed out again.
    EXPECT_EQ(vaultList->rawVaultList().nextVaultIndex, 11);
    // The list on disk must match the one in memory, or the removed vault would come back at the
    // next start.
    EXPECT_EQ(test::await(perso_storage::readVaultList()), vaultList->rawVaultList());
    EXPECT_EQ(vaultList->value().size(), 1);
    EXPECT_EQ(appState->syncState(), SyncState::success);
}

TEST_F(PersoEngineTest, RemovingALockedVaultSendsNothingAndOfflineRemovalStillErases)
{
    auto first = createVault(1, QStringLiteral("One"));
    test::await(vaultList->addPersoVault(first));
    auto second = createVault(2, QStringLiteral("Two"));
    test::await(vaultList->addPersoVault(second));
    sync(first);
    sync(second);
    const QString secondSyncId = syncIdOf(*second);
    first->lock();
    // The calls made by the synchronisations are forgotten, so the empty list below speaks of the
    // removal alone.
    server->clearCalls();

    test::await(subStoryRevokeAndDeletePersoVault(1));
    EXPECT_TRUE(server->calls().isEmpty());
    EXPECT_TRUE(withPrefix(filesOn(deviceA), QStringLiteral("v6-vault1.")).isEmpty());

    serverDown();
    test::await(subStoryRevokeAndDeletePersoVault(2));
    // The revocation fails offline and is reported, yet it neither stops the erasing nor leaves
    // the sync state in error.
    EXPECT_TRUE(reporter->contexts().contains(QStringLiteral("subStoryRevokeAndDeletePersoVault")));
    EXPECT_EQ(appState->syncState(), SyncState::success);
    EXPECT_TRUE(withPrefix(filesOn(deviceA), QStringLiteral("v6-vault2.")).isEmpty());
    EXPECT_TRUE(vaultList->rawVaultList().persoVaultList.isEmpty());
    // The server never heard of this removal, so it still holds the device as not revoked.
    EXPECT_FALSE(server->deviceStatus(secondSyncId, 1)->revoked);

    // An index the list does not know: nothing happens.
    EXPECT_NO_THROW(test::await(subStoryRevokeAndDeletePersoVault(42)));
}

TEST_F(PersoEngineTest, CreateStoryChecksTheNameAndRenameKeepsIndexes)
{
    QStringList events;
    // The callbacks are matched by position, and the first two have the same signature: swapping
    // them would compile and only change the recorded words.
    vornalis::CreatePersoVaultCallbacks callbacks{
        [&](const QString& name) { events.append("taken:" + name); },
        [&](const QString& name) { events.append("created:" + name); }, [&] { events.append("success"); },
        [&](std::exception_ptr) { events.append("error"); }, [&] { events.append("other"); }};
    test::await(storyCreatePersoVault(QStringLiteral("Home"), callbacks));
    test::await(storyCreatePersoVault(QStringLiteral("Home"), callbacks));
    test::await(storyCreatePersoVault(QStringLiteral("home"), callbacks));
    // Names are compared with their case, so "home" is free although "Home" exists. The refused
    // attempt uses up no index: the second vault gets 2.
    EXPECT_EQ(events, QStringList({"created:Home", "success", "taken:Home", "created:home", "success"}));
    ASSERT_EQ(vaultList->rawVaultList().persoVaultList.size(), 2);
    EXPECT_EQ(vaultList->rawVaultList().persoVaultList[1].index, 2);
    ASSERT_TRUE(appState->currentVault().has_value());
    EXPECT_EQ(appState->currentVault()->index, 2);
    ASSERT_TRUE(vaultList->personalVault(2));
    EXPECT_TRUE(vaultList->personalVault(2)->isUnlocked());

    QStringList renameEvents;
    auto rename = [&](const QString& name, std::int64_t index) {
        // These three callbacks take no argument and are told apart only by their order: error,
        // success, name taken.
        test::await(storyRenamePersoVault(
            name, [&] { renameEvents.append("error"); }, [&] { renameEvents.append("ok"); },
            [&] { renameEvents.append("taken"); }, index));
    };
    rename(QStringLiteral("home"), 1);
    // A vault's own present name also counts as taken, so renaming to the same name is refused.
    rename(QStringLiteral("Home"), 1);
    rename(QStringLiteral("Holidays"), 1);
    EXPECT_EQ(renameEvents, QStringList({"taken", "taken", "ok"}));
    EXPECT_EQ(vaultList->rawVaultList().persoVaultList[0].name, "Holidays");
    // The new name must be saved too, not only changed in memory.
    EXPECT_EQ(test::await(perso_storage::readVaultList()).persoVaultList[0].name, "Holidays");
}
