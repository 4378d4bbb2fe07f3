// Automatic lock timings on a hand-moved clock: the countdown, browser requests restarting it,
// the window's visibility, and a machine that sleeps past the delay.
#include "business_logic/business_state/app_state/app_state.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/autolocked_vault.h"
#include "business_logic/business_state/neighbours/browser_extension_broadcast.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/platform_facts/sleep_monitor.h"
#include "business_logic/services/helpers/deadline_timer.h"
#include "business_logic/stories/security_features/autolock_stories.h"
#include "business_logic/stories/security_features/autolock_with_timer.h"
#include "support/manual_time_source.h"
#include "support/private_dbus.h"

#include <gtest/gtest.h>

#include <map>

using namespace std::chrono_literals;

namespace vornalis::test {
namespace {

class CountingVault : public AutolockedVault {
public:
    int locks = 0;

protected:
    void lockOnAutolock() override { ++locks; }
};

class AutolockTimingTest : public ::testing::Test {
protected:
    void SetUp() override { autolockDelayNotifier().setValue(1800); }
    void TearDown() override { autolockDelayNotifier().setValue(1800); }

    // Moves the clock to one second short of `delay`, then onto it: the vault locks on that second.
    void expectLockExactlyAfter(std::chrono::seconds delay)
    {
        time->advance(delay - 1s);
        EXPECT_EQ(vault->locks, 0) << "locked before " << delay.count() << " s";
        time->advance(1s);
        EXPECT_EQ(vault->locks, 1) << "not locked at " << delay.count() << " s";
    }

    std::shared_ptr<ManualTimeSource> time = ManualTimeSource::install();
    std::shared_ptr<CountingVault> vault = std::make_shared<CountingVault>();
    int callbacks = 0;
    std::function<void()> onAutolock = [this] { ++callbacks; };
};

TEST_F(AutolockTimingTest, LocksOnceAtTheDelayThenBrowserRequestsChangeNothing)
{
    vault->setAutolockTimer(1800, onAutolock);
    expectLockExactlyAfter(1800s);
    EXPECT_EQ(callbacks, 1);

    // Fired: the timer stays recorded but inactive, so a later request restarts nothing.
    EXPECT_TRUE(vault->hasAutolockTimer());
    EXPECT_FALSE(vault->isAutolockTimerActive());
    vault->resetAutolockDelay();
    time->advance(3600s);
    EXPECT_EQ(vault->locks, 1);
    EXPECT_EQ(callbacks, 1);
}

TEST_F(AutolockTimingTest, ABrowserRequestRestartsAFullDelay)
{
    vault->setAutolockTimer(1800, onAutolock);
    time->advance(1700s);
    vault->resetAutolockDelay();
    expectLockExactlyAfter(1800s);
}

TEST_F(AutolockTimingTest, ACancelledTimerNeverFiresAndIsNotRestarted)
{
    vault->setAutolockTimer(60, onAutolock);
    vault->cancelAutolockTimer();
    vault->resetAutolockDelay();
    time->advance(3600s);
    EXPECT_EQ(vault->locks, 0);
    EXPECT_FALSE(vault->hasAutolockTimer());
    EXPECT_FALSE(vault->autolockDelay().has_value());
}

// A system countdown stands still while the machine sleeps: without a look at the wall clock,
// the vault below would stay open for another 1,700 s after waking.
TEST_F(AutolockTimingTest, SleepingPastTheDelayLocksOnResume)
{
    vault->setAutolockTimer(1800, onAutolock);
    time->advance(100s);
    time->sleep(2h);
    EXPECT_EQ(vault->locks, 0); // nothing runs while asleep

    DeadlineTimer::checkAllDeadlines(); // what the resume notice does
    EXPECT_EQ(vault->locks, 1);
    EXPECT_EQ(callbacks, 1);
    time->advance(3600s); // the stalled countdown does not fire a second time
    EXPECT_EQ(vault->locks, 1);
}

TEST_F(AutolockTimingTest, ASleepShorterThanTheDelayKeepsTheVaultOpenUntilTheWallClockDeadline)
{
    vault->setAutolockTimer(1800, onAutolock);
    time->advance(100s);
    time->sleep(1000s);
    DeadlineTimer::checkAllDeadlines();
    EXPECT_EQ(vault->locks, 0);
    // The countdown still has 1,700 s of awake time; the wall-clock deadline comes first.
    time->advance(699s);
    DeadlineTimer::checkAllDeadlines();
    EXPECT_EQ(vault->locks, 0);
    time->advance(1s);
    DeadlineTimer::checkAllDeadlines();
    EXPECT_EQ(vault->locks, 1);
}

TEST_F(AutolockTimingTest, ABrowserRequestAfterAnOverdueSleepLocksInsteadOfRestarting)
{
    vault->setAutolockTimer(1800, onAutolock);
    time->sleep(3h);
    vault->resetAutolockDelay(); // the request arrives before the resume notice
    EXPECT_EQ(vault->locks, 1);
    EXPECT_EQ(callbacks, 1);
}

// The hook of the vault screen, with the visibility and the current vault as plain values.
class AutolockHookTest : public AutolockTimingTest {
protected:
    ValueNotifier<std::optional<CurrentVault>> current{CurrentVault{1, false}};
    ValueNotifier<bool> visible{true};
    std::map<std::int64_t, std::shared_ptr<CountingVault>> vaults{{1, vault}, {2, std::make_shared<CountingVault>()}};

    std::unique_ptr<AutolockWithTimer> install()
    {
        return std::make_unique<AutolockWithTimer>(current, visible, onAutolock, [this](const CurrentVault& v) {
            auto found = vaults.find(v.index);
            return found == vaults.end() ? nullptr : std::shared_ptr<AutolockedVault>(found->second);
        });
    }
};

TEST_F(AutolockHookTest, HiddenWindowWithTheDefaultDelayLocksAfter1800Seconds)
{
    auto hook = install();
    EXPECT_FALSE(vault->hasAutolockTimer()); // visible: nothing runs
    visible.setValue(false);
    expectLockExactlyAfter(1800s);
    EXPECT_EQ(callbacks, 1); // the screen returns to the vault list
}

TEST_F(AutolockHookTest, ShowingTheWindowStopsTheTimerAndHidingAgainStartsAFullDelay)
{
    auto hook = install();
    visible.setValue(false);
    time->advance(1000s);
    visible.setValue(true);
    EXPECT_FALSE(vault->hasAutolockTimer());
    time->advance(3600s);
    EXPECT_EQ(vault->locks, 0);

    visible.setValue(false);
    expectLockExactlyAfter(1800s);
}

TEST_F(AutolockHookTest, ABrowserRequestWhileTheWindowIsVisibleChangesNothing)
{
    auto hook = install();
    vault->resetAutolockDelay();
    time->advance(7200s);
    EXPECT_EQ(vault->locks, 0);
    EXPECT_FALSE(vault->hasAutolockTimer());
}

TEST_F(AutolockHookTest, AChangedDelayTakesEffectAtOnceWhileHidden)
{
    auto hook = install();
    visible.setValue(false);
    time->advance(100s);
    autolockDelayNotifier().setValue(300);
    expectLockExactlyAfter(300s);
}

TEST_F(AutolockHookTest, OnlyTheCurrentVaultHasATimerAndLeavingTheScreenStopsIt)
{
    auto hook = install();
    visible.setValue(false);
    current.setValue(CurrentVault{2, false});
    EXPECT_FALSE(vault->hasAutolockTimer());
    EXPECT_TRUE(vaults[2]->isAutolockTimerActive());

    current.setValue(std::nullopt);
    EXPECT_FALSE(vaults[2]->hasAutolockTimer());

    current.setValue(CurrentVault{2, false});
    hook.reset();
    EXPECT_FALSE(vaults[2]->hasAutolockTimer());
    time->advance(3600s);
    EXPECT_EQ(vault->locks + vaults[2]->locks, 0);
}

// A laptop suspended with the window hidden and woken by showing the window, with no resume notice.
TEST_F(AutolockHookTest, ShowingTheWindowAfterSleepingPastTheDelayLocksFirst)
{
    auto hook = install();
    visible.setValue(false);
    time->advance(60s);
    time->sleep(1h);
    visible.setValue(true);
    EXPECT_EQ(vault->locks, 1);
    EXPECT_EQ(callbacks, 1);
    EXPECT_FALSE(vault->hasAutolockTimer());
}

TEST_F(AutolockHookTest, TheCallbackMayCloseTheScreenThatOwnsTheHook)
{
    std::unique_ptr<AutolockWithTimer> hook;
    onAutolock = [&] {
        ++callbacks;
        hook.reset(); // returning to the vault list destroys the vault screen
    };
    hook = install();
    visible.setValue(false);
    time->sleep(1h);
    visible.setValue(true);
    EXPECT_EQ(vault->locks, 1);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(hook, nullptr);
}

TEST_F(AutolockHookTest, ThePersonalOrchestratorIsFoundInTheVaultList)
{
    auto list = std::make_shared<VaultListOrchestrator>();
    installVaultListServices(list);
    installAppStateServices(std::make_shared<AppState>()); // the lock clears the search
    installBrowserExtensionBroadcast(std::make_shared<NoBrowserExtensionBroadcast>());
    auto orchestrator = PersoVaultOrchestrator::create(PersoVaultPublicDescription{7, QStringLiteral("Home")});
    list->registerPersoVault(orchestrator);
    current.setValue(CurrentVault{7, false});
    ValueNotifier<bool> hidden{false};
    {
        AutolockWithTimer hook(current, hidden, onAutolock);
        EXPECT_TRUE(orchestrator->isAutolockTimerActive());
        time->advance(1800s);
        EXPECT_EQ(callbacks, 1);
        EXPECT_FALSE(orchestrator->isUnlocked());
    }
    installVaultListServices(nullptr);
    installAppStateServices(nullptr);
    installBrowserExtensionBroadcast(nullptr);
}

// The resume notice itself: logind's PrepareForSleep(false) on a private bus.
TEST(SleepMonitorTest, ResumeNoticeOnAPrivateBus)
{
    if (!PrivateDBus::available()) {
        GTEST_SKIP() << "dbus-daemon is not installed";
    }
    PrivateDBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    auto time = ManualTimeSource::install();
    CountingVault vault;
    vault.setAutolockTimer(600, [] {});
    // The monitor listens to the login manager only: the emitter takes its name on this bus.
    ASSERT_TRUE(bus.emitter().registerService(QStringLiteral("org.freedesktop.login1")));
    SleepMonitor monitor(bus.listener(), [] { DeadlineTimer::checkAllDeadlines(); });
    ASSERT_TRUE(monitor.listens());

    const auto prepareForSleep = [](bool start) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << start;
        return signal;
    };
    time->sleep(1h);
    bus.emitAndWait(prepareForSleep(true), [&] { return vault.locks > 0; });
    EXPECT_EQ(vault.locks, 0); // going to sleep is not waking up
    bus.emitAndWait(prepareForSleep(false), [&] { return vault.locks > 0; });
    EXPECT_EQ(vault.locks, 1);
}

} // namespace
} // namespace vornalis::test
