// The devices of a personal vault against the fake personal server: which one is this device, and
// the revocation of another one, which the other devices learn from the log and the server enforces.
#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/device_state.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/perso_devices/revoke_perso_device_story.h"
#include "perso/perso_engine_fixture.h"

#include <nlohmann/json.hpp>

using namespace vornalis;
using vornalis::test::PersoEngineTest;

namespace {

// Plays two devices of one vault in a single process. onDevice selects which of them acts, so it
// has to be called before working with the other device's vault.
class PersoDevicesTest : public PersoEngineTest {
protected:
    // A vault on A with a second device B (paired, synchronised), as A sees it after a synchronisation.
    void pairTwoDevices()
    {
        // The order matters: A synchronises before the copy is paired, B then publishes itself
        // with its own synchronisation, and A needs a second one to learn of B. Device A is active
        // again at the end, which the tests rely on.
        vaultA = createVault(1);
        sync(vaultA);
        onDevice(deviceB);
        vaultB = pairedCopy(*vaultA, 1);
        sync(vaultB);
        onDevice(deviceA);
        sync(vaultA);
        // ASSERT_EQ needs a function returning void, so the two vaults are handed over through
        // members.
        ASSERT_EQ(vaultA->unlockedState()->devices.size(), 2);
    }
    // Gives the list as A sees it, in the order of its state. What B sees has to be read from
    // vaultB.
    QList<std::int64_t> deviceIndexes() const
    {
        QList<std::int64_t> indexes;
        for (const DeviceDTO& device : vaultA->unlockedState()->devices) {
            indexes.append(device.index);
        }
        return indexes;
    }
    // Compares by value, so an event built in the test matches an equal one in the queue.
    bool queued(const VornalisEvent& event) const { return vaultA->content()->eventQueue.contains(event); }

    std::shared_ptr<PersoVaultOrchestrator> vaultA;
    std::shared_ptr<PersoVaultOrchestrator> vaultB;
};

TEST_F(PersoDevicesTest, ARevokedDeviceLeavesTheListAndIsRefusedByTheServer)
{
    pairTwoDevices();
    EXPECT_TRUE(vaultA->isCurrentDevice(1));
    EXPECT_FALSE(vaultA->isCurrentDevice(2));

    test::await(vaultA->revokeDevice(2));

    // A's own list is up to date as soon as revokeDevice completes, with no further
    // synchronisation by the test.
    EXPECT_EQ(deviceIndexes(), QList<std::int64_t>{1});
    EXPECT_TRUE(vaultA->content()->eventQueue.isEmpty()); // the removal reached the server first
    const QString syncId = syncIdOf(*vaultA);
    // The lists are compared in order, so an added, missing or moved field fails here.
    EXPECT_EQ(server->lastKeysOf(QStringLiteral("revoke-device")),
              (QStringList{"appVersion", "vaultId", "syncAuthCode", "deviceIndex", "deviceToRevokeIndex"}));
    const auto body = nlohmann::json::parse(server->bodiesOf(QStringLiteral("revoke-device")).last().toStdString());
    EXPECT_EQ(body["vaultId"], syncId.toStdString());
    // deviceIndex is the device that asks and deviceToRevokeIndex the one to shut out. Swapped,
    // the request would name device 1 as the one to revoke.
    EXPECT_EQ(body["deviceIndex"], 1);
    EXPECT_EQ(body["deviceToRevokeIndex"], 2);
    EXPECT_TRUE(server->deviceStatus(syncId, 2)->revoked);

    onDevice(deviceB);
    // B finds out when it next contacts the server: its synchronisation is refused with an
    // exception of its own type.
    EXPECT_THROW(sync(vaultB), PersoDeviceRevokedException);

    onDevice(deviceA);
    vaultA->lock();
    // Index 1 was the current device above; once locked, the vault recognises no index as its own.
    EXPECT_FALSE(vaultA->isCurrentDevice(1));
    EXPECT_THROW(test::await(vaultA->revokeDevice(2)), VaultLockedException);
}

TEST_F(PersoDevicesTest, WithoutTheServerNothingIsRevokedAndTheRevocationCanBeDoneAgain)
{
    pairTwoDevices();
    const VornalisEvent removal = DeviceRemovalEvent{.index = 2};
    serverDown();
    EXPECT_THROW(test::await(vaultA->revokeDevice(2)), HttpTransportException);
    serverUp();
    // The removal has to reach the server before the revocation is asked for, so a server that is
    // down stops the process ahead of this call.
    EXPECT_EQ(server->callCount(QStringLiteral("revoke-device")), 0);
    EXPECT_FALSE(server->deviceStatus(syncIdOf(*vaultA), 2)->revoked);

    // The removal was taken back, in memory and in the file: a later synchronisation does not take
    // the device off the list while the server still accepts it.
    EXPECT_EQ(deviceIndexes(), (QList<std::int64_t>{1, 2}));
    // Opening the vault again takes the queue from the file, so the next check covers what was
    // saved and not just what was in memory.
    vaultA->lock();
    test::await(vaultA->authWithoutPassword());
    EXPECT_FALSE(queued(removal));
    sync(vaultA);
    EXPECT_EQ(deviceIndexes(), (QList<std::int64_t>{1, 2}));

    // The failed attempt leaves nothing behind that blocks a second one, which runs through to the
    // server.
    test::await(vaultA->revokeDevice(2));
    EXPECT_EQ(deviceIndexes(), QList<std::int64_t>{1});
    EXPECT_TRUE(server->deviceStatus(syncIdOf(*vaultA), 2)->revoked);
}

TEST_F(PersoDevicesTest, ARefusedRevocationFailsAfterTheOtherDevicesWereTold)
{
    pairTwoDevices();
    // The prepared answer applies to one call of this endpoint, so the synchronisation that sends
    // the removal beforehand still succeeds.
    server->injectOnce(QStringLiteral("revoke-device"), 403, R"({"error":"device_revoked"})");
    EXPECT_THROW(test::await(vaultA->revokeDevice(2)), PersoDeviceRevokedException);
    // Unlike with the server down, the removal is not taken back: it has already been sent.
    EXPECT_TRUE(vaultA->content()->eventQueue.isEmpty());
    onDevice(deviceB);
    // The fake server never carried out the revocation, so B can still synchronise, and it finds
    // itself gone from the list.
    sync(vaultB);
    ASSERT_EQ(vaultB->unlockedState()->devices.size(), 1);
    EXPECT_EQ(vaultB->unlockedState()->devices[0].index, 1);
}

TEST_F(PersoDevicesTest, StatusesMarkBehindOnlyADeviceBelowTheHighestIndexThatMissesEvents)
{
    pairTwoDevices();
    // Feeds a made-up answer to a single request, so the cases can describe devices that the vault
    // doesn't have.
    const auto statusesFor = [&](const char* devices) {
        server->injectOnce(QStringLiteral("get-device-sync-statuses"), 200,
                           QByteArray(R"({"devices":)") + devices + "}");
        return test::await(vaultA->getDeviceSyncStatuses());
    };
    // The missing argument is JSON text, such as "[8]", and is inserted as it stands.
    const auto device = [](int index, int last, const char* missing) {
        return QByteArray(R"({"deviceIndex":)") + QByteArray::number(index)
            + R"(,"appVersion":"7.2.0","lastEventIndex":)" + QByteArray::number(last) + R"(,"missingEventIndices":)"
            + missing + R"(,"createdAt":"2024-01-01T00:00:00.000Z","activeAt":"2024-06-01T00:00:00.000Z"})";
    };
    // A device is behind when both conditions hold. In the first case the highest index is 10:
    // device 2 misses event 3 but stands at 10, so it is not behind, while device 3 stands at 7
    // and misses 8, so it is. In the second, device 3 stands at 7 but misses nothing. In the
    // third, a lone device is itself the highest, whatever it misses.
    const struct {
        QByteArray devices;
        QList<bool> behind;
    } cases[] = {
        {"[" + device(1, 10, "[]") + "," + device(2, 10, "[3]") + "," + device(3, 7, "[8]") + "]",
         {false, false, true}},
        {"[" + device(1, 10, "[]") + "," + device(2, 10, "[]") + "," + device(3, 7, "[]") + "]", {false, false, false}},
        {"[" + device(4, 5, "[1]") + "]", {false}},
    };
    for (const auto& c : cases) {
        const QList<DeviceStatus> statuses = statusesFor(c.devices.constData());
        QList<bool> behind;
        for (const DeviceStatus& status : statuses) {
            behind.append(status.isBehind);
        }
        EXPECT_EQ(behind, c.behind) << c.devices.constData();
    }
    // Checks the remaining fields once: index, version, behind flag, creation date and last
    // activity.
    const QList<DeviceStatus> one = statusesFor(("[" + device(4, 5, "[1]") + "]").constData());
    EXPECT_EQ(
        one.at(0),
        (DeviceStatus{4, QStringLiteral("7.2.0"), false, DateTime::parse(QStringLiteral("2024-01-01T00:00:00.000Z")),
                      DateTime::parse(QStringLiteral("2024-06-01T00:00:00.000Z"))}));
    // An empty device list counts as an error, not as an empty result.
    EXPECT_ANY_THROW(statusesFor("[]"));

    // Through the real server: one status per device of the vault.
    const QList<DeviceStatus> real = test::await(vaultA->getDeviceSyncStatuses());
    ASSERT_EQ(real.size(), 2);
    EXPECT_EQ(real[0].deviceIndex, 1);
    EXPECT_EQ(real[1].deviceIndex, 2);

    vaultA->lock();
    EXPECT_THROW(test::await(vaultA->getDeviceSyncStatuses()), VaultLockedException);
}

TEST_F(PersoDevicesTest, TheRevokeStoryAsksFirstAndTurnsEveryFailureIntoTheDevicesName)
{
    pairTwoDevices();
    // The story receives a device but no vault, so the vault must be in the list and be the
    // current one before it runs.
    test::await(vaultList->addPersoVault(vaultA));
    appState->setCurrentVault(1, false);
    // Hides the fixture's member of the same name within this test. Its index 2 is the paired
    // device, and its name is what the error callback is expected to receive.
    const PersoDeviceState deviceB{2, QStringLiteral("Laptop"), QStringLiteral("1.0.0"), DateTime::now()};

    QStringList calls;
    int loaderShows = 0;
    // Counts the notifications in which the loader is shown, which reveals a loader that appeared
    // briefly and was hidden again before the story ended.
    const auto listener = loadingState().addListener([&] { loaderShows += loadingState().value().shown ? 1 : 0; });
    const auto run = [&](bool confirmation) {
        // The captures of a coroutine lambda live in the lambda object and not in the coroutine,
        // so it is kept in a local that lasts until test::await returns.
        auto confirm = [&calls, confirmation]() -> QCoro::Task<bool> {
            calls.append(QStringLiteral("confirm?"));
            co_return confirmation;
        };
        test::await(storyRevokePersoDevice(
            deviceB, [&calls](const QString& name) { calls.append(QStringLiteral("error ") + name); },
            [&calls] { calls.append(QStringLiteral("success")); }, confirm));
        // Checked after each run: the loader must be gone whether the user declined, the call
        // failed or it succeeded.
        EXPECT_FALSE(appState->loaderShown());
    };

    // Declining calls neither callback, shows no loader and queues no removal.
    run(false);
    EXPECT_EQ(calls, QStringList{QStringLiteral("confirm?")});
    EXPECT_EQ(loaderShows, 0);
    EXPECT_TRUE(vaultA->content()->eventQueue.isEmpty());
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral("storyRevokePersoDevice")));

    calls.clear();
    serverDown();
    // The transport exception doesn't leave the story: it is reported, and the callback gets the
    // device's name in its place.
    run(true);
    serverUp();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("confirm?"), QStringLiteral("error Laptop")}));
    EXPECT_TRUE(reporter->reported(QStringLiteral("storyRevokePersoDevice")));
    EXPECT_EQ(server->callCount(QStringLiteral("revoke-device")), 0);

    calls.clear();
    run(true);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("confirm?"), QStringLiteral("success")}));
    EXPECT_EQ(deviceIndexes(), QList<std::int64_t>{1});
    // The listener refers to a local counter, so it must be removed before the test returns.
    loadingState().removeListener(listener);
}

} // namespace
