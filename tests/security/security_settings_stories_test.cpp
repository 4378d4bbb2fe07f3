// The security settings of the open vault (automatic-lock delay, lock with the session, secure
// clipboard), the copy story, and screenshot protection.
#include "business_logic/business_state/app_state/app_state.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "business_logic/stories/security_features/autolock_stories.h"
#include "business_logic/stories/security_features/screen_capture_stories.h"
#include "business_logic/stories/security_features/secure_clipboard_stories.h"
#include "support/coro_test.h"
#include "support/fake_platform.h"
#include "support/manual_time_source.h"
#include "support/recording_reporter.h"
#include "vornalis_core/linux/vornalis_core_linux.h"
#include "vornalis_core/platform_interface/sensitive_clipboard.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vornalis::test {
namespace {

// Adds counters for the hang-tracking calls. Tests compare the two numbers to see that each pause
// was followed by a resume, on the failure path too.
class CountingReporter : public RecordingReporter {
public:
    void pauseHangTracking() override { ++paused; }
    void resumeHangTracking() override { ++resumed; }
    int paused = 0;
    int resumed = 0;
};

// Gives each test a fresh reporter and a fresh AppState, installed into services that are shared
// by the whole process. What a test changes there outlives it, which is why TearDown puts things
// back.
class SecuritySettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reporter = std::make_shared<CountingReporter>();
        ServiceLocator::instance().registerErrorReporter(reporter);
        installAppStateServices(app);
    }
    void TearDown() override
    {
        // The services must stop using this test's AppState before the next one is installed.
        installAppStateServices(nullptr);
        currentVault().setValue(std::nullopt);
        ServiceLocator::instance().reset();
        VornalisCorePlatform::resetInstance();
        SensitiveClipboard::install(nullptr);
        // The notifiers are globals as well. They go back to 1800 seconds, no lock with the
        // session and the secure clipboard, the values that the tests expect for a vault with
        // nothing stored.
        autolockDelayNotifier().setValue(1800);
        shouldAutolockWithSessionState().setValue(false);
        SecureClipboardPreferenceStories::shouldUseSecureClipboardState().setValue(true);
    }
    // Each test uses vault indexes of its own: the settings store lives as long as the process.
    void openVault(std::int64_t index) { app->setCurrentVault(index, false); }

    std::shared_ptr<CountingReporter> reporter;
    std::shared_ptr<AppState> app = std::make_shared<AppState>();
};

TEST_F(SecuritySettingsTest, AutolockSettingsHaveTheirDefaultsAndAreStoredPerVault)
{
    openVault(101);
    // Values unlike the defaults, so the checks below pass only if the two init stories really
    // overwrite them.
    autolockDelayNotifier().setValue(42);
    shouldAutolockWithSessionState().setValue(true);
    await(storyInitAutolockDelay());
    await(storyInitShouldAutolockWithSession());
    EXPECT_EQ(autolockDelayNotifier().value(), 1800);
    EXPECT_FALSE(shouldAutolockWithSessionState().value());

    await(storySetAutolockDelay(300));
    await(storySetShouldAutolockWithSession(true));
    // Setting updates the notifier at once, without another init.
    EXPECT_EQ(autolockDelayNotifier().value(), 300);
    EXPECT_TRUE(shouldAutolockWithSessionState().value());

    openVault(102); // another vault has its own values
    // The notifiers still hold the first vault's 300 and true here, so loading must replace them
    // with defaults and not leave them alone.
    await(storyInitAutolockDelay());
    await(storyInitShouldAutolockWithSession());
    EXPECT_EQ(autolockDelayNotifier().value(), 1800);
    EXPECT_FALSE(shouldAutolockWithSessionState().value());

    openVault(101);
    await(storyInitAutolockDelay());
    await(storyInitShouldAutolockWithSession());
    // The first vault's values survived the visit to the second.
    EXPECT_EQ(autolockDelayNotifier().value(), 300);
    EXPECT_TRUE(shouldAutolockWithSessionState().value());
    // Reads the stored value directly, so the check does not rest on the notifier alone.
    EXPECT_EQ(await(LockDelayPersistor::getAutolockDelayInSeconds(101)), 300);
    EXPECT_TRUE(reporter->reports.empty());
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral("storySetAutolockDelay")));
}

TEST_F(SecuritySettingsTest, NoDelayStoresNothingAndNoCurrentVaultIsReportedUnderTheStoryName)
{
    openVault(103);
    await(storySetAutolockDelay(std::nullopt));
    // The getter answers 1800 when nothing is stored, so this shows that the empty delay left no
    // entry.
    EXPECT_EQ(await(LockDelayPersistor::getAutolockDelayInSeconds(103)), 1800);
    EXPECT_TRUE(reporter->reports.empty());

    currentVault().setValue(std::nullopt); // no current vault
    // Neither the default of 1800 nor the 60 tried below, so the later check can tell that nothing
    // touched it.
    autolockDelayNotifier().setValue(600);
    await(storyInitAutolockDelay()); // nothing to load: no failure
    await(storySetAutolockDelay(60));
    await(storyInitShouldAutolockWithSession());
    await(storySetShouldAutolockWithSession(true));
    await(SecureClipboardPreferenceStories::changePref(false));
    // Five calls but four reports, in call order: loading the delay without a vault is accepted
    // silently, while the other stories report a failure under their own names.
    EXPECT_EQ(
        reporter->contexts(),
        (QStringList{QStringLiteral("storySetAutolockDelay"), QStringLiteral("storyInitShouldAutolockWithSession"),
                     QStringLiteral("storySetShouldAutolockWithSession"),
                     QStringLiteral("SecureClipboardPreferenceStories.changePref")}));
    // The values keep what they held.
    EXPECT_EQ(autolockDelayNotifier().value(), 600);
    EXPECT_FALSE(shouldAutolockWithSessionState().value());
    // The failed change to false did not reach the state: the preference must not appear switched
    // off when it could not be stored.
    EXPECT_TRUE(SecureClipboardPreferenceStories::shouldUseSecureClipboardState().value());
}

TEST_F(SecuritySettingsTest, SensitiveCopiesLiveFortyFiveSecondsOnlyWithTheSecurePreference)
{
    // Records each copy as text and seconds to live instead of touching a real clipboard.
    auto platform = FakePlatform::install();
    int successes = 0;
    int errors = 0;
    // Fixes the callback order in one place: the error callback comes before the success callback.
    const auto copy = [&](std::optional<QString> text, bool sensitive) {
        await(storyCopyToClipboard(
            std::move(text), sensitive, [&] { ++errors; }, [&] { ++successes; }));
    };

    openVault(104); // nothing stored: secure
    // Loads the preference of the vault just opened; opening a vault does not by itself stand in
    // for this step.
    await(SecureClipboardPreferenceStories::useVaultClipboardPreference(app->currentVault()));
    copy(QStringLiteral("pa55"), true);
    await(SecureClipboardPreferenceStories::changePref(false));
    copy(QStringLiteral("pa66"), true);
    // Both copies are marked sensitive, yet only the first gets 45 seconds. With the preference
    // off the second gets 0.
    EXPECT_EQ(platform->clipboardCopies,
              (QList<std::pair<QString, int>>{{QStringLiteral("pa55"), 45}, {QStringLiteral("pa66"), 0}}));

    // The preference follows the vault that becomes current.
    openVault(105);
    await(SecureClipboardPreferenceStories::useVaultClipboardPreference(app->currentVault()));
    // The state was false from the previous vault; this one has nothing stored and returns to
    // true.
    EXPECT_TRUE(SecureClipboardPreferenceStories::shouldUseSecureClipboardState().value());
    openVault(104);
    await(SecureClipboardPreferenceStories::useVaultClipboardPreference(app->currentVault()));
    // Back on vault 104, the false written by changePref is loaded again.
    EXPECT_FALSE(SecureClipboardPreferenceStories::shouldUseSecureClipboardState().value());
    // Without a vault the state keeps its value.
    await(SecureClipboardPreferenceStories::useVaultClipboardPreference(std::nullopt));
    EXPECT_FALSE(SecureClipboardPreferenceStories::shouldUseSecureClipboardState().value());

    copy(std::nullopt, true); // a button without a value: nothing, no callback
    // Still the two earlier copies: the missing value never reached the platform.
    EXPECT_EQ(platform->clipboardCopies.size(), 2);
    EXPECT_EQ(successes, 2);
    EXPECT_EQ(errors, 0);
    // Two and not three: a copy without a value returns before hang tracking is paused.
    EXPECT_EQ(reporter->paused, 2);
    EXPECT_EQ(reporter->resumed, 2);
}

// Keeps secrets and ordinary texts in separate lists, so a test can see which way a text took as
// well as what arrived.
class RecordingClipboard final : public SensitiveClipboard {
public:
    void copySensitiveText(const QString& text, int secondsToLive) override { secrets.append({text, secondsToLive}); }
    void copyPlainText(const QString& text) override { plain.append(text); }
    QList<std::pair<QString, int>> secrets;
    QStringList plain;
};

// Through the Linux platform down to the installed clipboard: secrets with their time to live,
// other texts as ordinary copies.
TEST_F(SecuritySettingsTest, TheLinuxPlatformHandsSecretsAndPlainTextsToTheClipboard)
{
    VornalisCoreLinux::registerWith();
    auto clipboard = std::make_shared<RecordingClipboard>();
    // The test keeps its own pointer to read the records afterwards; TearDown uninstalls the
    // clipboard.
    SensitiveClipboard::install(clipboard);
    int successes = 0;
    // No preference is loaded in this test. The 45 seconds expected below rest on the shared state
    // being true, which TearDown restores after each test.
    await(storyCopyToClipboard(
        QStringLiteral("s3cret"), true, [] {}, [&] { ++successes; }));
    await(storyCopyToClipboard(
        QStringLiteral("login@example.org"), false, [] {}, [&] { ++successes; }));
    EXPECT_EQ(clipboard->secrets, (QList<std::pair<QString, int>>{{QStringLiteral("s3cret"), 45}}));
    // A text not marked sensitive takes the plain route, which has no time to live, even with the
    // secure preference on.
    EXPECT_EQ(clipboard->plain, QStringList{QStringLiteral("login@example.org")});
    EXPECT_EQ(successes, 2);
}

class FailingClipboardPlatform final : public VornalisCorePlatform {
public:
    // The co_return after the throw is never reached, but it makes the function a coroutine. The
    // exception is thus kept in the task and surfaces when the task is awaited, not at the call.
    QCoro::Task<void> copySensitiveDataToClipboard(QString, int) override
    {
        throw std::runtime_error("clipboard busy");
        co_return;
    }
};

TEST_F(SecuritySettingsTest, AFailedCopyIsReportedCallsTheErrorCallbackAndResumesHangTracking)
{
    VornalisCorePlatform::setInstance(std::make_shared<FailingClipboardPlatform>());
    int successes = 0;
    int errors = 0;
    await(storyCopyToClipboard(
        QStringLiteral("s3cret"), true, [&] { ++errors; }, [&] { ++successes; }));
    // No clipboard installed for ordinary copies either.
    await(storyCopyToClipboard(
        QStringLiteral("text"), false, [&] { ++errors; }, [&] { ++successes; }));
    EXPECT_EQ(errors, 2);
    // A failed copy calls the error callback alone; the two callbacks exclude each other.
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(reporter->contexts(),
              (QStringList{QStringLiteral("storyCopyToClipboard"), QStringLiteral("storyCopyToClipboard")}));
    // Reports may leave the process through logs, so the copied secret must not turn up in their
    // messages.
    EXPECT_FALSE(reporter->messages().join(QString()).contains(QStringLiteral("s3cret")));
    // Tracking has to resume after an exception too, otherwise one failed copy would leave it
    // paused.
    EXPECT_EQ(reporter->paused, 2);
    EXPECT_EQ(reporter->resumed, 2);
}

TEST_F(SecuritySettingsTest, ScreenshotsAllowedForADurationThenProtectedAgain)
{
    // Time moves only through advance(), so the five-minute allowance is checked without waiting.
    auto time = ManualTimeSource::install();
    // Shared by the whole process and not restored by TearDown: the test itself has to end with
    // protection on.
    auto& state = ScreenCaptureStories::preventScreenCaptureState();
    int allowed = 0;
    int protectedAgain = 0;
    const auto onAllowed = [&] { ++allowed; };
    const auto onProtected = [&] { ++protectedAgain; };

    await(ScreenCaptureStories::setPreventScreenCapture(std::nullopt, onAllowed, onProtected, false));
    EXPECT_TRUE(state.value()); // switching off needs a duration
    // A refused request calls neither callback.
    EXPECT_EQ(allowed + protectedAgain, 0);

    await(ScreenCaptureStories::setPreventScreenCapture(300s, onAllowed, onProtected, false));
    EXPECT_FALSE(state.value());
    EXPECT_EQ(allowed, 1);
    // One second short of the 300, then exactly at the end: protection returns at 300 seconds,
    // neither earlier nor later.
    time->advance(299s);
    EXPECT_FALSE(state.value());
    time->advance(1s);
    EXPECT_TRUE(state.value());
    EXPECT_EQ(protectedAgain, 1);

    // Switching protection on during an allowance ends it: the timer does not call back later.
    await(ScreenCaptureStories::setPreventScreenCapture(300s, onAllowed, onProtected, false));
    await(ScreenCaptureStories::setPreventScreenCapture(std::nullopt, onAllowed, onProtected, true));
    EXPECT_TRUE(state.value());
    // The second call comes from switching protection on by hand, at once and without time
    // passing. The allowance that just ended does not count again.
    EXPECT_EQ(protectedAgain, 2);
    EXPECT_FALSE(ScreenCaptureStories::isAllowanceRunning());
    // Twice the length of the allowance, so a timer left running would have fired and raised the
    // count to 3.
    time->advance(600s);
    EXPECT_EQ(protectedAgain, 2);

    // Checked only for raising no error report, with protection already on.
    await(ScreenCaptureStories::maybeActivateScreenProtection());
    EXPECT_TRUE(reporter->reports.empty());
}

} // namespace
} // namespace vornalis::test
