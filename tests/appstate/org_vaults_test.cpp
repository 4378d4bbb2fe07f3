// The app-wide state and the session stories with organisation vaults open next to personal ones.
#include "org_fixture.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/device_state.h"
#include "business_logic/services/exceptions/vornalis_exception.h"
#include "business_logic/stories/session/session_stories.h"

namespace vornalis::test {
namespace {

// Drives locking, logout, forced synchronisation and device fetches through the app-wide functions
// while organisation vaults are open. The vault chosen with setCurrentVault decides what a story
// or a device fetch works on, so each test that runs one selects its vault first. Synchronisation
// state, cache mode and the device list are shared too, and several steps start from what the step
// before left there. `org` stands in for the organisation server: it counts calls and can stop
// answering, while `reporter` keeps logs and reports, which tells a story that did nothing from
// one that failed.
class OrgVaultStateTest : public AppStateWithOrgVaultsTest {};

TEST_F(OrgVaultStateTest, LockAllLocksPersonalVaultsFirstThenOrganisationVaultsOneAfterTheOther)
{
    auto personal = openVault(1);
    auto first = openOrgVault(QStringLiteral("a@org.example"));
    auto second = openOrgVault(QStringLiteral("b@org.example"));
    auto lockedOrg = openOrgVault(QStringLiteral("c@org.example"));
    // Locked before any listener is attached: "org c" must be missing from the list below, so
    // lockAll may not announce a vault that was already locked.
    await(lockedOrg->lock());
    QStringList locked;
    auto follow = [&](auto& vault, const QString& name) {
        // `name` is captured by copy because the argument is a temporary that is gone once follow
        // returns. Each notification from a locked vault appends, so a vault that announced its
        // lock twice would appear twice and break the exact comparison.
        listen(*vault, [&locked, name, v = vault.get()] {
            if (!v->isUnlocked()) {
                locked.append(name);
            }
        });
    };
    // Attached in another order than the expected one (b, a, personal against personal, a, b), so
    // the result cannot merely mirror the order of registration.
    follow(second, QStringLiteral("org b"));
    follow(first, QStringLiteral("org a"));
    follow(personal, QStringLiteral("personal"));
    follow(lockedOrg, QStringLiteral("org c"));
    // Opening the vaults and locking "org c" may have logged already; emptied so that first()
    // below is the first entry of lockAll.
    reporter->logs.clear();

    await(vaultListOrchestrator().lockAll());

    EXPECT_EQ(locked, (QStringList{QStringLiteral("personal"), QStringLiteral("org a"), QStringLiteral("org b")}));
    EXPECT_FALSE(first->isUnlocked());
    EXPECT_FALSE(second->isUnlocked());
    EXPECT_EQ(reporter->logs.first(), QStringLiteral("lockAll"));
}

TEST_F(OrgVaultStateTest, LogoutOfAnOrganisationVaultLocksItBehindTheOverlayAndResetsItsDevices)
{
    auto vault = openOrgVault(QStringLiteral("a@org.example"));
    setCurrentVault(vault->vaultIndex(), true);
    await(fetchProDevices());
    ASSERT_FALSE(proDevices().value().isEmpty());
    bool overlayShown = false;
    // Latched in a listener because the overlay is hidden again by the time the story has ended;
    // reading the state afterwards would only give false.
    listen(loadingState(), [&] { overlayShown = overlayShown || loadingState().value().shown; });
    bool unlockedWhenLeft = false;

    // The callback is where the screen is left, and it must run while the vault is still unlocked;
    // the lock comes after it.
    await(storyLogout([&] { unlockedWhenLeft = vault->isUnlocked(); }));

    EXPECT_TRUE(unlockedWhenLeft);
    EXPECT_FALSE(vault->isUnlocked());
    EXPECT_TRUE(overlayShown);
    EXPECT_FALSE(loadingState().value().shown);
    EXPECT_TRUE(proDevices().value().isEmpty());
    // An empty list could also be a fetched answer; the loading alternative shows that the devices
    // were reset.
    EXPECT_TRUE(std::holds_alternative<ProDevicesLoading>(proDevicesResult()));
    EXPECT_EQ(currentVault().value(), (CurrentVault{vault->vaultIndex(), true}));
    EXPECT_TRUE(reporter->reports.empty()) << reporter->messages().join(QLatin1Char('\n')).toStdString();
}

TEST_F(OrgVaultStateTest, ForceSyncOfAnOrganisationVaultLeavesTheOfflineModeAndRefreshesItsDevices)
{
    auto vault = openOrgVault(QStringLiteral("a@org.example"));
    setCurrentVault(vault->vaultIndex(), true);
    // Starts offline and without devices, so that the online mode and the one device seen below
    // can only come from this synchronisation.
    proCacheMode().setValue(true);
    resetProDevices();
    org.clearCalls();
    std::vector<std::exception_ptr> errors;

    await(storyForceSync([&](std::exception_ptr e) { errors.push_back(e); }));

    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(synchronizationState().value(), SyncState::success);
    EXPECT_FALSE(proCacheMode().value());
    const ProDevicesResult devices = proDevicesResult();
    ASSERT_TRUE(std::holds_alternative<ProDevicesList>(devices));
    EXPECT_EQ(std::get<ProDevicesList>(devices).devices.size(), 1);
    EXPECT_TRUE(needsMoreDevices());
    EXPECT_EQ(org.callCount(QStringLiteral("get-authorized-devices")), 1);

    // While a synchronisation runs, neither story touches the organisation vault.
    syncLoaderStart();
    // The successful run above did call the server; without this the check for no calls would see
    // those.
    org.clearCalls();
    bool left = false;
    await(storyForceSync([&](std::exception_ptr e) { errors.push_back(e); }));
    await(storyLogout([&] { left = true; }));
    EXPECT_TRUE(org.calls().isEmpty());
    EXPECT_FALSE(left);
    EXPECT_TRUE(vault->isUnlocked());
    EXPECT_TRUE(errors.empty());

    // The server no longer answers: the indicator fails and the story hands the failure over.
    syncLoaderSuccess();
    // The successful run switched this off. Switched on again, it shows that a failed
    // synchronisation stays in offline mode.
    proCacheMode().setValue(true);
    org.setUnreachable(true);
    await(storyForceSync([&](std::exception_ptr e) { errors.push_back(e); }));
    EXPECT_EQ(synchronizationState().value(), SyncState::failure);
    EXPECT_TRUE(proCacheMode().value());
    // `errors` has been collecting since the first run, so a size of 1 also means that the
    // successful and the ignored runs added nothing.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(reporter->reported(QStringLiteral("storyForceSync")));
}

TEST_F(OrgVaultStateTest, AFailedDeviceFetchJudgesNothingAndKeepsTheFormerList)
{
    auto personal = openVault(1);
    auto vault = openOrgVault(QStringLiteral("a@org.example"));
    setCurrentVault(vault->vaultIndex(), true);
    await(fetchProDevices());
    const QList<ProAuthorizedDevice> before = proDevices().value();
    ASSERT_EQ(before.size(), 1);

    org.setUnreachable(true);
    // The answer has three values: with the server unreachable it is neither true nor false but
    // nullopt, so a failed fetch is not taken for outdated devices.
    EXPECT_EQ(await(areAllDevicesUpToVersion()), std::nullopt);
    EXPECT_EQ(proDevices().value(), before);
    EXPECT_TRUE(std::holds_alternative<ProDevicesError>(proDevicesResult()));
    // The kept list still holds one device, a size that asks for more after a successful fetch
    // (see the force sync test). After a failed fetch the same size must not.
    EXPECT_FALSE(needsMoreDevices());
    EXPECT_TRUE(reporter->reported(QStringLiteral("fetchProDevices")));

    // A personal current vault empties the organisation list and leaves the loading flag alone.
    setCurrentVault(1, false);
    // Raised by hand: if the fetch for a personal vault reset the flag on its way out, it would
    // read false below.
    isLoadingProDevices().setValue(true);
    await(fetchProDevices());
    EXPECT_TRUE(proDevices().value().isEmpty());
    EXPECT_TRUE(isLoadingProDevices().value());
    EXPECT_FALSE(proDevicesError().value());
}

} // namespace
} // namespace vornalis::test
