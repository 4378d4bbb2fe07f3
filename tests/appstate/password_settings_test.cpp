// What the vault password settings show and do: whether the vault has a master password of its
// own, and biometric unlock switched on and off for the open vault.
#include "org_fixture.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/biometry_state.h"
#include "support/biometric_store.h"

namespace vornalis::test {
namespace {

class PasswordSettingsTest : public AppStateWithOrgVaultsTest {
protected:
    void SetUp() override
    {
        AppStateWithOrgVaultsTest::SetUp();
        store = std::make_shared<BiometricStore>(VornalisCorePlatform::sharedInstance());
        VornalisCorePlatform::setInstance(store);
    }

    struct Outcome {
        int successes = 0;
        std::vector<std::exception_ptr> errors;
        bool overlayShown = false;
    };
    Outcome switchBiometry(bool enable)
    {
        auto outcome = std::make_shared<Outcome>();
        const auto id =
            loadingState().addListener([outcome] { outcome->overlayShown |= loadingState().value().shown; });
        auto onError = [outcome](std::exception_ptr e) { outcome->errors.push_back(e); };
        auto onSuccess = [outcome] { ++outcome->successes; };
        if (enable) {
            await(enableBiometryForCurrentVault(onError, onSuccess));
        } else {
            await(disableBiometryForCurrentVault(onError, onSuccess));
        }
        loadingState().removeListener(id);
        EXPECT_FALSE(loadingState().value().shown);
        return *outcome;
    }

    std::shared_ptr<BiometricStore> store;
};

TEST_F(PasswordSettingsTest, OnlyAPasswordTheUserSetCounts)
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

// Both kinds of vault, each switched on, then refused by the system, then switched off.
TEST_F(PasswordSettingsTest, BiometricUnlockIsSwitchedForTheOpenVaultOfEitherKind)
{
    auto personal = openVault(1);
    auto organisation = openOrgVault(QStringLiteral("a@org.example"));
    for (const CurrentVault current : {CurrentVault{1, false}, CurrentVault{organisation->vaultIndex(), true}}) {
        SCOPED_TRACE(current.isPro ? "organisation" : "personal");
        setCurrentVault(current.index, current.isPro);
        reporter->reports.clear();

        Outcome on = switchBiometry(true);
        EXPECT_EQ(on.successes, 1);
        EXPECT_TRUE(on.errors.empty());
        EXPECT_TRUE(on.overlayShown);
        EXPECT_TRUE(biometryEnabledForCurrentVaultState().value());
        EXPECT_TRUE(await(isBiometryEnabledForVault(current)));

        // Off, then on again while the system refuses to store the item: the flag stays off.
        EXPECT_EQ(switchBiometry(false).successes, 1);
        EXPECT_FALSE(biometryEnabledForCurrentVaultState().value());
        store->upsertFailure = QStringLiteral("refused");
        Outcome refused = switchBiometry(true);
        store->upsertFailure.reset();
        EXPECT_EQ(refused.successes, 0);
        EXPECT_EQ(refused.errors.size(), 1u);
        EXPECT_TRUE(refused.overlayShown);
        EXPECT_FALSE(biometryEnabledForCurrentVaultState().value());
        EXPECT_TRUE(reporter->reported(QStringLiteral("enableBiometryForVault")));
    }

    // No open vault: a failure of its own, reported under the switch's name.
    currentVault().setValue(std::nullopt);
    reporter->reports.clear();
    Outcome none = switchBiometry(false);
    EXPECT_EQ(none.successes, 0);
    EXPECT_EQ(none.errors.size(), 1u);
    EXPECT_EQ(reporter->contexts(), QStringList{QStringLiteral("disableBiometryForVault")});
}

} // namespace
} // namespace vornalis::test
