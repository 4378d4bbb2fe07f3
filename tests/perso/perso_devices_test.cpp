// The devices of a personal vault against the fake personal server: which one is this device, and
// the revocation of another one, which the other devices learn from the log and the server enforces.
#include "business_logic/services/exceptions/exceptions.h"
#include "perso/perso_engine_fixture.h"

#include <nlohmann/json.hpp>

using namespace vornalis;
using vornalis::test::PersoEngineTest;

namespace {

class PersoDevicesTest : public PersoEngineTest {
protected:
    // A vault on A with a second device B (paired, synchronised), as A sees it after a synchronisation.
    void pairTwoDevices()
    {
        vaultA = createVault(1);
        sync(vaultA);
        onDevice(deviceB);
        vaultB = pairedCopy(*vaultA, 1);
        sync(vaultB);
        onDevice(deviceA);
        sync(vaultA);
        ASSERT_EQ(vaultA->unlockedState()->devices.size(), 2);
    }
    QList<std::int64_t> deviceIndexes() const
    {
        QList<std::int64_t> indexes;
        for (const DeviceDTO& device : vaultA->unlockedState()->devices) {
            indexes.append(device.index);
        }
        return indexes;
    }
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

    EXPECT_EQ(deviceIndexes(), QList<std::int64_t>{1});
    EXPECT_TRUE(vaultA->content()->eventQueue.isEmpty()); // the removal reached the server first
    const QString syncId = syncIdOf(*vaultA);
    EXPECT_EQ(server->lastKeysOf(QStringLiteral("revoke-device")),
              (QStringList{"appVersion", "vaultId", "syncAuthCode", "deviceIndex", "deviceToRevokeIndex"}));
    const auto body = nlohmann::json::parse(server->bodiesOf(QStringLiteral("revoke-device")).last().toStdString());
    EXPECT_EQ(body["vaultId"], syncId.toStdString());
    EXPECT_EQ(body["deviceIndex"], 1);
    EXPECT_EQ(body["deviceToRevokeIndex"], 2);
    EXPECT_TRUE(server->deviceStatus(syncId, 2)->revoked);

    onDevice(deviceB);
    EXPECT_THROW(sync(vaultB), PersoDeviceRevokedException);

    onDevice(deviceA);
    vaultA->lock();
    EXPECT_FALSE(vaultA->isCurrentDevice(1));
    EXPECT_THROW(test::await(vaultA->revokeDevice(2)), VaultLockedException);
}

TEST_F(PersoDevicesTest, WithoutTheServerTheRemovalWaitsInTheVaultFileAndTheServerIsNotAsked)
{
    pairTwoDevices();
    const VornalisEvent removal = DeviceRemovalEvent{.index = 2};
    serverDown();
    EXPECT_THROW(test::await(vaultA->revokeDevice(2)), HttpTransportException);
    serverUp();
    EXPECT_EQ(server->callCount(QStringLiteral("revoke-device")), 0);
    EXPECT_FALSE(server->deviceStatus(syncIdOf(*vaultA), 2)->revoked);

    vaultA->lock();
    test::await(vaultA->authWithoutPassword());
    EXPECT_TRUE(queued(removal));
    sync(vaultA); // the next synchronisation tells the other devices
    EXPECT_FALSE(queued(removal));
    EXPECT_EQ(deviceIndexes(), QList<std::int64_t>{1});
}

TEST_F(PersoDevicesTest, ARefusedRevocationFailsAfterTheOtherDevicesWereTold)
{
    pairTwoDevices();
    server->injectOnce(QStringLiteral("revoke-device"), 403, R"({"error":"device_revoked"})");
    EXPECT_THROW(test::await(vaultA->revokeDevice(2)), PersoDeviceRevokedException);
    EXPECT_TRUE(vaultA->content()->eventQueue.isEmpty());
    onDevice(deviceB);
    sync(vaultB);
    ASSERT_EQ(vaultB->unlockedState()->devices.size(), 1);
    EXPECT_EQ(vaultB->unlockedState()->devices[0].index, 1);
}

} // namespace
