// Connectivity, window visibility, the build flavour and the biometric flags.
#include "appstate_fixture.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/app_visibility.h"
#include "business_logic/business_state/app_state/biometry_state.h"
#include "business_logic/business_state/app_state/connectivity.h"
#include "business_logic/platform_and_web_services/logging/local_logger.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"

namespace vornalis::test {
namespace {

// Stands in for the platform's network reports. send() calls the stored listener directly, with no
// event loop in between, so a test can check the result on the next line.
class ScriptedMonitor : public ConnectivityMonitor {
public:
    void listen(Listener listener) override { m_listener = std::move(listener); }
    // Needs a listener from listen() first; the tests therefore construct the VornalisConnectivity
    // on the monitor before sending anything.
    void send(QList<ConnectionKind> kinds) { m_listener(std::move(kinds)); }

private:
    Listener m_listener;
};

using K = ConnectionKind;

class AppStateValuesTest : public AppStateTest {
protected:
    QString todaysLog() const { return await(LocalLogger::getLogs()); }
};

TEST_F(AppStateValuesTest, ConnectivitySequences)
{
    struct Case {
        const char* name;
        QList<QList<K>> events;
        QList<bool> values; // after each event
        // Running totals, not per-event flags: in the vpn case {0, 1, 1, 1, 2} means a restore on
        // the second event and another on the fifth. The empty fourth list counts as offline.
        QList<int> restoresAfter; // restores counted after each event
    };
    const QList<Case> cases{
        {"wifi, none, wifi: one restore, on the third",
         {{K::wifi}, {K::none}, {K::wifi}},
         {true, false, true},
         {0, 0, 1}},
        {"none, none: the second is no change", {{K::none}, {K::none}}, {false, false}, {0, 0}},
        {"no network first, then wifi", {{K::none}, {K::wifi}}, {false, true}, {0, 1}},
        {"vpn alone is online, bluetooth and other are not",
         {{K::bluetooth}, {K::vpn}, {K::other}, {}, {K::mobile, K::bluetooth}},
         {false, true, false, false, true},
         {0, 1, 1, 1, 2}},
        {"a first online report never restores", {{K::ethernet}, {K::ethernet, K::vpn}}, {true, true}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int restores = 0;
        // The callback belongs to the class, not to an instance, and captures this iteration's
        // counter by reference, so it is set anew for each case.
        VornalisConnectivity::onConnectivityRestored = [&] { ++restores; };
        // A new monitor and connectivity object per case, so that no case starts from the offline
        // state the one before may have ended in.
        auto monitor = std::make_shared<ScriptedMonitor>();
        VornalisConnectivity connectivity(monitor);
        EXPECT_TRUE(connectivity.value()); // online until told otherwise
        for (qsizetype i = 0; i < c.events.size(); ++i) {
            monitor->send(c.events[i]);
            EXPECT_EQ(connectivity.value(), c.values[i]) << "event " << i;
            EXPECT_EQ(restores, c.restoresAfter[i]) << "event " << i;
        }
    }
}

TEST_F(AppStateValuesTest, EachConnectivityChangeIsLoggedOnce)
{
    auto monitor = std::make_shared<ScriptedMonitor>();
    VornalisConnectivity connectivity(monitor);
    monitor->send({K::wifi, K::vpn});
    // The same list again: the count of 1 below holds only if a repeated report adds no second
    // entry.
    monitor->send({K::wifi, K::vpn});
    monitor->send({K::none});
    LocalLogger::closeAll();
    const QString log = todaysLog();
    EXPECT_EQ(log.count(QStringLiteral("connectivityChange [ConnectivityResult.wifi, ConnectivityResult.vpn]")), 1);
    EXPECT_EQ(log.count(QStringLiteral("connectivityChange [ConnectivityResult.none]")), 1);
}

TEST_F(AppStateValuesTest, VisibilityFollowsTheWindowEvents)
{
    // Captured by reference and answered through the first callback of start(). The two empty
    // callbacks are the hide and show actions, which this test does not use.
    bool minimized = true;
    AppVisibilityListener listener;
    listener.start({[&] { return minimized; }, {}, {}});
    // Visible at once; the window manager's answer comes on the next turn of the loop.
    EXPECT_TRUE(isAppVisibleNotifier().value());
    waitMilliseconds(1);
    EXPECT_FALSE(isAppVisibleNotifier().value());

    listener.onWindowFocus();
    EXPECT_TRUE(isAppVisibleNotifier().value());
    listener.onWindowClose();
    EXPECT_FALSE(isAppVisibleNotifier().value());
    // Closing already left the value false. Without this focus the last expectation would hold
    // even if minimizing did nothing.
    listener.onWindowFocus();
    listener.onWindowMinimize();
    EXPECT_FALSE(isAppVisibleNotifier().value());
}

TEST_F(AppStateValuesTest, TheWindowIsHiddenThenShownAfterABiometricPrompt)
{
    QStringList calls;
    AppVisibilityListener listener;
    await(listener.hideThenShow()); // before start: nothing to do
    // Both callbacks append to one list, so the comparison below checks the order as well as the
    // number of calls: a repeated or swapped call would fail it.
    listener.start({{}, [&] { calls.append(QStringLiteral("hide")); }, [&] { calls.append(QStringLiteral("show")); }});
    await(listener.hideThenShow());
    EXPECT_EQ(calls, (QStringList{QStringLiteral("hide"), QStringLiteral("show")}));
}

TEST_F(AppStateValuesTest, TheFlavourAndTheBiometricAvailabilityAreSetOnce)
{
    // Reading before the first set throws. This relies on the fixture's reset, since another test
    // in the same process may already have set the flavour.
    EXPECT_THROW(appFlavor(), OnceOnlyValueException);
    initAppFlavor(AppFlavor::prod);
    EXPECT_EQ(appFlavor(), AppFlavor::prod);
    try {
        initAppFlavor(AppFlavor::dev);
        // Reached only if the second set did not throw; FAIL() then returns from the test, so the
        // checks further down are skipped.
        FAIL() << "set twice";
    } catch (const OnceOnlyValueException& e) {
        EXPECT_TRUE(e.message()->contains(QStringLiteral("appFlavor")));
    }
    EXPECT_EQ(toString(AppFlavor::prod), QStringLiteral("AppFlavor.prod"));
    EXPECT_EQ(toString(SyncState::syncing), QStringLiteral("SyncState.syncing"));

    initBiometryAvailability(false);
    // The refused second call passes the opposite value, so the next line also shows that the
    // first one was kept.
    EXPECT_THROW(initBiometryAvailability(true), OnceOnlyValueException);
    EXPECT_FALSE(isBiometryAvailable());
}

TEST_F(AppStateValuesTest, BiometricUnlockFlagsFollowTheCurrentVault)
{
    // Only vault 2 gets a stored flag. Vault 3 has none, and the lookup below gives false for it
    // instead of failing.
    await(SimpleStorage::set(SimpleStorage::buildKeyForVault(2, QStringLiteral("USES_BIOMETRY")), Json(true)));
    EXPECT_TRUE(await(isBiometryEnabledForVault(CurrentVault{2, false})));
    EXPECT_FALSE(await(isBiometryEnabledForVault(CurrentVault{3, true})));
    EXPECT_FALSE(biometryEnabledForCurrentVaultState().value()); // no current vault
    setCurrentVault(2, false);
    EXPECT_TRUE(biometryEnabledForCurrentVaultState().value());
    setCurrentVault(3, true);
    EXPECT_FALSE(biometryEnabledForCurrentVaultState().value());
    // Vault 3 is already current, so the state has to follow the flag itself, without another
    // setCurrentVault().
    setBiometryEnabledForVault(3, true);
    EXPECT_TRUE(biometryEnabledForCurrentVaultState().value());
}

} // namespace
} // namespace vornalis::test
