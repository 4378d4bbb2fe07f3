// Whether the vault screens offer to change or to set a master password.
#include "engine_fixture.h"

#include "business_logic/business_state/app_state/biometry_state.h"

namespace vornalis::test {
namespace {

class MasterPasswordFlagTest : public AppStateWithVaultsTest {};

TEST_F(MasterPasswordFlagTest, OnlyAPasswordTheUserSetCounts)
{
    // Created without a password of its own: it uses the built-in one.
    auto builtIn = openVault(1);
    EXPECT_FALSE(hasPassword(CurrentVault{1, false}));

    // The same vault on this device under the user's own password (from the server's indexed log).
    await(builtIn->launchDeviceSynchro());
    const RawPersoVaultContent* content = builtIn->content();
    const DevicePairingDataToTransfer data{*content->metadata.syncID, content->metadata.syncAuthCode,
                                           content->metadata.syncKey, content->eventList};
    auto own = await(PersoVaultOrchestrator::createPersoVaultFromPairingData(
        PersoVaultPublicDescription{2, QStringLiteral("Own")}, data, QStringLiteral("correct horse battery")));
    await(vaultListOrchestrator().addPersoVault(own));
    EXPECT_TRUE(hasPassword(CurrentVault{2, false}));

    // Locked, nothing is held; an unknown index has no orchestrator; an organisation vault always
    // has one.
    own->lock();
    EXPECT_FALSE(hasPassword(CurrentVault{2, false}));
    EXPECT_FALSE(hasPassword(CurrentVault{9, false}));
    EXPECT_TRUE(hasPassword(CurrentVault{9, true}));
}

} // namespace
} // namespace vornalis::test
