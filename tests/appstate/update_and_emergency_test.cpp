// The update check and the emergency message banner, with a hand-moved clock and scripted server
// answers.
#include "appstate_fixture.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/platform_facts/app_version.h"
#include "business_logic/services/helpers/check_period.h"
#include "business_logic/stories/app_update/app_update_stories.h"
#include "business_logic/stories/emergency/emergency_message_stories.h"
#include "support/fake_platform.h"
#include "support/manual_time_source.h"
#include "vornalis_core/platform_interface/desktop_services.h"
#include "vornalis_core/vornalis_platform.h"

#include <QCoroFuture>
#include <QFutureInterface>
#include <cmath>
#include <limits>

namespace vornalis::test {
namespace {

using namespace std::chrono_literals;

// Plays the server for the update stories. Because fetch() is a coroutine, the exception thrown
// when fails is set travels through the returned task and surfaces where the caller awaits it, as
// a real network error would.
class ScriptedVersionFetcher final : public FetchAppVersionInformations {
public:
    QCoro::Task<AppVersionInformationsDto> fetch() override
    {
        // Counted before the failure branch, so that a fetch that fails still counts; the six-hour
        // retry is measured this way.
        ++calls;
        if (fails) {
            throw std::runtime_error("server unreachable");
        }
        AppVersionInformationsDto copy = answer; // the scripted answer stays for the next fetch
        co_return copy;
    }
    AppVersionInformationsDto answer;
    bool fails = false;
    int calls = 0;
};

// Keeps each address in order and reports success, so that no browser opens and a test can compare
// the whole list.
class LauncherRecorder final : public UrlLauncher {
public:
    bool openUrl(const QUrl& url) override
    {
        opened.append(url.toString());
        return true;
    }
    QStringList opened;
};

struct ShownDialog {
    QString currentVersion;
    QString expectedVersion;
    bool isBlocking = false;
    // Memberwise equality lets a test compare the whole list of dialogs at once, which also checks
    // how many were shown.
    bool operator==(const ShownDialog&) const = default;
};

// The minimum is fixed at 7.0.0 and the windows entry at 9.9.9. Passing nullopt leaves the linux
// key out altogether, which is a different answer from an old Linux version.
AppVersionInformationsDto serverVersions(std::optional<QString> linuxLatest, double intervalMinutes = 60)
{
    AppVersionInformationsDto dto;
    dto.minimumAllowedAppVersion = QStringLiteral("7.0.0");
    dto.mostRecentVersionByPlatform[QStringLiteral("windows")] = QStringLiteral("9.9.9");
    if (linuxLatest) {
        dto.mostRecentVersionByPlatform[QStringLiteral("linux")] = linuxLatest;
    }
    dto.appVersionCheckIntervalInMinutes = intervalMinutes;
    return dto;
}

// AppUpdateStories is reached through static calls only, so its state outlives a test. The fixture
// therefore resets it on both sides and gives each test its own clock, fetcher, launcher and list
// of dialogs.
class AppUpdateTest : public AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        clock = ManualTimeSource::install();
        fetcher = std::make_shared<ScriptedVersionFetcher>();
        // The reset comes before the fetcher and the callback are set, so that it cannot undo
        // them.
        AppUpdateStories::resetForTests();
        AppUpdateStories::setAppVersionInformationsFetcher(fetcher);
        // The callback holds the fixture by plain pointer, so it must not be called once the
        // fixture is gone.
        AppUpdateStories::onShowAppUpdateDialog = [this](QString current, QString expected, bool blocking) {
            dialogs.push_back(ShownDialog{current, expected, blocking});
        };
        launcher = std::make_shared<LauncherRecorder>();
        UrlLauncher::install(launcher);
    }
    void TearDown() override
    {
        // Undone while the fixture still holds the manual clock and before the base class tears
        // down what it set up.
        AppUpdateStories::resetForTests();
        // The version is cached outside the fixture; nullopt takes this test's value out, so the
        // next one does not inherit it.
        AppVersion::setCachedForTests(std::nullopt);
        UrlLauncher::install(nullptr);
        clock.reset();
        AppStateTest::TearDown();
    }

    std::shared_ptr<ManualTimeSource> clock;
    std::shared_ptr<ScriptedVersionFetcher> fetcher;
    std::shared_ptr<LauncherRecorder> launcher;
    std::vector<ShownDialog> dialogs;
};

TEST_F(AppUpdateTest, TheDialogFollowsTheVersionOfThisPlatform)
{
    struct Case {
        const char* installed;
        std::optional<QString> linuxLatest;
        std::optional<ShownDialog> expected;
    };
    // With a minimum of 7.0.0 and a latest of 7.2.0, version 7.1.5 gets an optional dialog towards
    // 7.2.0, while 6.9.0 gets a blocking one that names the minimum, 7.0.0, and not the latest.
    // The last case is also below the minimum, yet without a linux entry nothing is shown.
    const std::vector<Case> cases{
        {"7.1.5", QStringLiteral("7.2.0"), ShownDialog{"7.1.5", "7.2.0", false}},
        {"6.9.0", QStringLiteral("7.2.0"), ShownDialog{"6.9.0", "7.0.0", true}},
        {"7.2.0", QStringLiteral("7.2.0"), std::nullopt},
        {"7.3.0", QStringLiteral("7.2.0"), std::nullopt},
        // The build suffix does not count: 7.1.5-beta is 7.1.5.
        {"7.1.5-beta", QStringLiteral("7.2.0"), ShownDialog{"7.1.5", "7.2.0", false}},
        // Another platform's newer version (here "windows" 9.9.9) is no reason to ask.
        {"6.9.0", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installed);
        // The cases share one fixture, so a dialog left from the previous case would be counted in
        // this one.
        dialogs.clear();
        AppVersion::setCachedForTests(QString::fromLatin1(c.installed));
        fetcher->answer = serverVersions(c.linuxLatest);
        await(AppUpdateStories::checkForAppUpdates());
        if (c.expected) {
            EXPECT_EQ(dialogs, std::vector<ShownDialog>{*c.expected});
        } else {
            EXPECT_TRUE(dialogs.empty());
        }
        // The next check is armed whether or not a dialog was shown.
        EXPECT_TRUE(AppUpdateStories::hasCheckTimer());
    }
    // A missing linux entry is an ordinary answer, not an error to report.
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(AppUpdateTest, TheCheckRepeatsAtTheServersIntervalWithOneTimer)
{
    AppVersion::setCachedForTests(QStringLiteral("7.2.0"));
    // Half a minute is 30 s, hence the steps of 29 s and 1 s below: they show that the timer fires
    // at the boundary and not before.
    fetcher->answer = serverVersions(QStringLiteral("7.2.0"), 0.5);
    await(AppUpdateStories::checkForAppUpdates());
    EXPECT_EQ(fetcher->calls, 1);
    EXPECT_EQ(clock->pendingCount(), 1u);

    clock->advance(29s);
    EXPECT_EQ(fetcher->calls, 1);
    clock->advance(1s);
    EXPECT_EQ(fetcher->calls, 2);
    EXPECT_EQ(clock->pendingCount(), 1u);

    // A check started by hand replaces the periodic one instead of adding a second chain.
    await(AppUpdateStories::checkForAppUpdates());
    EXPECT_EQ(clock->pendingCount(), 1u);

    // An unreachable server shows nothing and checks again after six hours.
    fetcher->fails = true;
    // The count reaches 4 here: the first check, one from the timer, one by hand, and this one,
    // which fails.
    clock->advance(30s);
    EXPECT_EQ(fetcher->calls, 4);
    // After a failure the last interval of 30 s no longer applies; otherwise this step would bring
    // hundreds of fetches.
    clock->advance(6h - 1s);
    EXPECT_EQ(fetcher->calls, 4);
    clock->advance(1s);
    EXPECT_EQ(fetcher->calls, 5);
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(AppUpdateTest, ServerIntervalsBecomeSanePeriods)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Fractions of a second are cut, not rounded: 45.9 / 60 minutes is 45.9 s and becomes 45 s.
    // NaN compares false with everything and 1e300 minutes does not fit an integer count of
    // seconds, so both must be dealt with before the conversion.
    const std::vector<std::pair<double, std::chrono::seconds>> cases{
        {0.5, 30s},
        {15, 900s},
        {360, 21600s},
        {1.0 / 60 * 45.9, 45s},
        // Zero, a negative or a tiny interval would make the application ask in a tight loop.
        {0, kMinimumCheckPeriod},
        {-5, kMinimumCheckPeriod},
        {0.001, kMinimumCheckPeriod},
        {nan, kMinimumCheckPeriod},
        {1e300, kMaximumCheckPeriod},
        {inf, kMaximumCheckPeriod},
    };
    for (const auto& [minutes, period] : cases) {
        EXPECT_EQ(checkPeriodFromMinutes(minutes), period) << minutes;
    }

    AppVersion::setCachedForTests(QStringLiteral("7.2.0"));
    // The same limit must reach the timer: an interval of 0 from the server gives a second fetch
    // exactly one minimum period after the first.
    fetcher->answer = serverVersions(QStringLiteral("7.2.0"), 0);
    await(AppUpdateStories::checkForAppUpdates());
    clock->advance(kMinimumCheckPeriod - 1s);
    EXPECT_EQ(fetcher->calls, 1);
    clock->advance(1s);
    EXPECT_EQ(fetcher->calls, 2);
}

TEST_F(AppUpdateTest, AnOrganisationThatForbidsThePopupStopsEveryRequest)
{
    // Below the minimum version, so each check that does ask the server shows a dialog; a count
    // that stays at 1 is then proof that nothing was asked.
    AppVersion::setCachedForTests(QStringLiteral("6.9.0"));
    fetcher->answer = serverVersions(QStringLiteral("7.2.0"));
    ProVaultPublicDescription allowing;
    allowing.index = 1;
    // The second value is left unset here and true in the other organisation. Unset does not
    // forbid, and a single true is enough even when another organisation allows the popup.
    allowing.config = ProVaultConfig{QStringLiteral("Allowing"), std::nullopt};
    vaultListOrchestrator().registerProVault(ProVaultOrchestrator::create(allowing));
    await(AppUpdateStories::checkForAppUpdates());
    EXPECT_EQ(fetcher->calls, 1);
    EXPECT_EQ(dialogs.size(), 1u);

    ProVaultPublicDescription forbidding;
    forbidding.index = 2;
    forbidding.config = ProVaultConfig{QStringLiteral("Forbidding"), true};
    // Registered after the first check has armed its 60-minute timer, so the rule has to be read
    // again when the timer fires, not only at the start.
    vaultListOrchestrator().registerProVault(ProVaultOrchestrator::create(forbidding));
    // The periodic check keeps its timer but asks nothing.
    clock->advance(60min);
    EXPECT_EQ(fetcher->calls, 1);
    EXPECT_EQ(dialogs.size(), 1u);

    // Listed from the start: no request and no timer in the whole run.
    AppUpdateStories::resetForTests();
    // The same fetcher is put back after the reset, so that its count, still 1, would reveal a new
    // request.
    AppUpdateStories::setAppVersionInformationsFetcher(fetcher);
    await(AppUpdateStories::checkForAppUpdates());
    EXPECT_EQ(fetcher->calls, 1);
    EXPECT_FALSE(AppUpdateStories::hasCheckTimer());
    // Takes the forbidding organisation out of the shared registry, where it would silence the
    // update checks of later tests.
    vaultListOrchestrator().resetForTests();
}

TEST_F(AppUpdateTest, ALinuxBuildOpensTheDownloadPageOfTheSettings)
{
    EXPECT_FALSE(VornalisPlatform::isStoreApp());
    bool started = false;
    // Stays empty unless onEnd is called, so the test can tell "never called" from any status.
    std::optional<UpdateEndStatus> ended;
    auto onEnd = [&](UpdateEndStatus s) { ended = s; };
    auto onStart = [&] { started = true; };

    // Nothing is stored under the settings key yet, so this call opens the built-in download page.
    await(AppUpdateStories::doUpdate(onEnd, onStart));
    // The setting is read at each doUpdate: changing it between two calls is enough to change the
    // page.
    await(SimpleStorage::set(QString::fromLatin1(kAppDownloadPageUrlKey),
                             Json(std::string("https://downloads.example.org/vornalis/linux"))));
    await(AppUpdateStories::doUpdate(onEnd, onStart));
    // Only a web address is opened, whatever the settings say.
    await(SimpleStorage::set(QString::fromLatin1(kAppDownloadPageUrlKey), Json(std::string("file:///bin/sh"))));
    await(AppUpdateStories::doUpdate(onEnd, onStart));

    EXPECT_EQ(launcher->opened,
              (QStringList{QStringLiteral("https://www.vornalis.com/download/"),
                           QStringLiteral("https://downloads.example.org/vornalis/linux")}));
    // Opening a page is not an update run by the application, so neither callback is called.
    EXPECT_FALSE(started);
    EXPECT_FALSE(ended);
    EXPECT_EQ(reporter->contexts(), QStringList{QStringLiteral("doUpdate")});
}

// ---- emergency messages ------------------------------------------------------------------------

// Answers each fetch with the next scripted answer, or holds it until released.
class ScriptedEmergencyFetcher final : public EmergencyMessageFetcher {
public:
    QCoro::Task<EmergencyMessageWithCheckInterval> fetchEmergencyMessage() override
    {
        // Counted before the fetch is held or throws, so a test can see that a fetch has begun
        // while its answer is still outstanding.
        ++calls;
        if (hold) {
            // QFutureInterface is a handle to shared state: the copy kept in held completes the
            // very future awaited below.
            QFutureInterface<EmergencyMessageWithCheckInterval> pending;
            pending.reportStarted();
            held.push_back(pending);
            co_return co_await pending.future();
        }
        // Reached only when hold is off; a held fetch does not throw.
        if (throws) {
            throw std::runtime_error("fetcher broke");
        }
        EmergencyMessageWithCheckInterval copy = answer; // the scripted answer stays for the next fetch
        co_return copy;
    }
    // Each held fetch gets the answer as it stands at release, not as it was when the fetch began,
    // so a test may change it in between. The result is stored before the future is finished,
    // because the waiting coroutine reads it on finishing. With nothing held, this does nothing.
    void releaseAll()
    {
        for (auto& pending : held) {
            pending.reportResult(answer);
            pending.reportFinished();
        }
        held.clear();
    }
    EmergencyMessageWithCheckInterval answer;
    bool hold = false;
    bool throws = false;
    int calls = 0;
    std::vector<QFutureInterface<EmergencyMessageWithCheckInterval>> held;
};

// The fixture's clock starts at at(15), noon, so at(15, 13) lies one hour ahead and at(14) one day
// behind.
DateTime at(int day, int hour = 12) { return DateTime::fromParts(2026, 12, day, hour, 0, 0, 0, 0, true); }

// Goes through whole microseconds, so a message date and the clock can name exactly the same
// instant, which the "now" cases need.
TimeSource::WallTime wallTimeOf(const DateTime& when)
{
    return TimeSource::WallTime(std::chrono::microseconds(when.microsecondsSinceEpoch()));
}

// Only the English text varies. Two calls without argument give equal messages, and another text
// gives a different one; the tests on folding rely on both.
EmergencyMessage incident(QString en = QStringLiteral("Synchronisation is slow at the moment."))
{
    EmergencyMessage message;
    message.texts = {{QStringLiteral("fr"), QStringLiteral("La synchronisation est lente en ce moment.")},
                     {QStringLiteral("en"), std::move(en)}};
    return message;
}

class EmergencyMessageTest : public AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        clock = ManualTimeSource::install(wallTimeOf(at(15)));
        fetcher = std::make_shared<ScriptedEmergencyFetcher>();
        EmergencyMessageStories::resetForTests();
        EmergencyMessageStories::setEmergencyMessageFetcher(fetcher);
        AppVersion::setCachedForTests(QStringLiteral("7.1.0"));
    }
    void TearDown() override
    {
        // Finishes the fetches still held before the reset, so that no coroutine is left waiting
        // for a future that nobody will complete.
        fetcher->releaseAll();
        EmergencyMessageStories::resetForTests();
        AppVersion::setCachedForTests(std::nullopt);
        clock.reset();
        AppStateTest::TearDown();
    }
    const EmergencyMessageBannerState& banner() const { return emergencyMessageBannerState().value(); }

    std::shared_ptr<ManualTimeSource> clock;
    std::shared_ptr<ScriptedEmergencyFetcher> fetcher;
};

TEST_F(EmergencyMessageTest, WhetherAMessageAppliesHere)
{
    struct Case {
        const char* what;
        std::function<void(EmergencyMessage&)> edit;
        const char* appVersion;
        bool shown;
    };
    // The publish date is included and the end date excluded: at noon, a message published at noon
    // shows and one ending at noon does not. Both version bounds are included, so 7.2.0 passes a
    // maximum of 7.2.0 and 7.2.1 does not, and each bound also works alone.
    const std::vector<Case> cases{
        {"no limits", [](EmergencyMessage&) {}, "7.1.0", true},
        {"published now", [](EmergencyMessage& m) { m.publishDate = at(15); }, "7.1.0", true},
        {"published later", [](EmergencyMessage& m) { m.publishDate = at(15, 13); }, "7.1.0", false},
        {"ends now", [](EmergencyMessage& m) { m.maxDate = at(15); }, "7.1.0", false},
        {"ends later", [](EmergencyMessage& m) { m.maxDate = at(15, 13); }, "7.1.0", true},
        {"window around now",
         [](EmergencyMessage& m) {
             m.publishDate = at(14);
             m.maxDate = at(16);
         },
         "7.1.0", true},
        {"range, at the top",
         [](EmergencyMessage& m) {
             m.minVersion = QStringLiteral("7.0.0");
             m.maxVersion = QStringLiteral("7.2.0");
         },
         "7.2.0", true},
        {"range, above",
         [](EmergencyMessage& m) {
             m.minVersion = QStringLiteral("7.0.0");
             m.maxVersion = QStringLiteral("7.2.0");
         },
         "7.2.1", false},
        {"range, at the bottom",
         [](EmergencyMessage& m) {
             m.minVersion = QStringLiteral("7.0.0");
             m.maxVersion = QStringLiteral("7.2.0");
         },
         "7.0.0", true},
        {"only a minimum, below", [](EmergencyMessage& m) { m.minVersion = QStringLiteral("7.1.1"); }, "7.1.0", false},
        {"only a maximum, above", [](EmergencyMessage& m) { m.maxVersion = QStringLiteral("7.0.9"); }, "7.1.0", false},
        {"hidden on Linux", [](EmergencyMessage& m) { m.hideLinux = true; }, "7.1.0", false},
        {"hidden on every other platform",
         [](EmergencyMessage& m) { m.hideWindows = m.hideMacOS = m.hideAndroid = m.hideIOS = true; }, "7.1.0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh message for each case, so that the limits set by one edit do not reach the next.
        EmergencyMessage message = incident();
        c.edit(message);
        AppVersion::setCachedForTests(QString::fromLatin1(c.appVersion));
        EXPECT_EQ(EmergencyMessageStories::shouldShow(message), c.shown);

        // The same decision reaches the banner through a fetch.
        EmergencyMessageStories::resetForTests();
        // The reset just before is what makes every case fetch: launching while already running
        // does nothing, and the banner would keep the first case's outcome.
        EmergencyMessageStories::setEmergencyMessageFetcher(fetcher);
        fetcher->answer = {message, 15};
        await(EmergencyMessageStories::launchEmergencyMessagePeriodicFetch());
        EXPECT_EQ(banner().message.has_value(), c.shown);
    }
}

TEST_F(EmergencyMessageTest, FetchesAtEachIntervalWhileVisibleAndAtOnceWhenShownAgain)
{
    fetcher->answer = {incident(), 15};
    await(EmergencyMessageStories::launchEmergencyMessagePeriodicFetch());
    EXPECT_EQ(fetcher->calls, 1);
    // A message that was not there before arrives unfolded.
    EXPECT_EQ(banner(), (EmergencyMessageBannerState{true, incident()}));
    // Launching again while running changes nothing.
    await(EmergencyMessageStories::launchEmergencyMessagePeriodicFetch());
    EXPECT_EQ(fetcher->calls, 1);

    clock->advance(15min - 1s);
    EXPECT_EQ(fetcher->calls, 1);
    clock->advance(1s);
    EXPECT_EQ(fetcher->calls, 2);

    EmergencyMessageStories::pauseEmergencyMessagePeriodicFetch();
    EXPECT_EQ(clock->pendingCount(), 0u);
    // Eight intervals of 15 minutes pass without a fetch.
    clock->advance(2h);
    EXPECT_EQ(fetcher->calls, 2);
    EXPECT_TRUE(banner().message); // pausing keeps the banner

    // Relaunching fetches at once instead of waiting for what was left of the interval.
    await(EmergencyMessageStories::launchEmergencyMessagePeriodicFetch());
    EXPECT_EQ(fetcher->calls, 3);
    EXPECT_EQ(clock->pendingCount(), 1u);
}

TEST_F(EmergencyMessageTest, PauseAndRelaunchDuringAFetchLeaveOneChain)
{
    fetcher->answer = {incident(), 10};
    fetcher->hold = true;
    // The task runs up to its first real wait without being awaited, so this fetch is already held
    // when the pause comes.
    auto first = EmergencyMessageStories::launchEmergencyMessagePeriodicFetch();
    EmergencyMessageStories::pauseEmergencyMessagePeriodicFetch();
    auto second = EmergencyMessageStories::launchEmergencyMessagePeriodicFetch();
    EXPECT_EQ(fetcher->calls, 2);

    // Turned off before the release, so that the periodic fetches that follow are answered at
    // once.
    fetcher->hold = false;
    fetcher->releaseAll();
    await(std::move(first));
    await(std::move(second));
    // Both launches have finished, but only the second may arm a timer; the first was overtaken by
    // the pause.
    EXPECT_EQ(clock->pendingCount(), 1u);

    // Over an hour, one fetch every ten minutes, not two.
    clock->advance(60min);
    // Two held fetches, then 60 / 10 = 6 periodic ones. With two chains there would be 2 + 12.
    EXPECT_EQ(fetcher->calls, 2 + 6);
    EXPECT_EQ(clock->pendingCount(), 1u);

    // A fetch under way when the window is hidden still updates the banner, but arms nothing.
    fetcher->hold = true;
    clock->advance(10min);
    EmergencyMessageStories::pauseEmergencyMessagePeriodicFetch();
    fetcher->answer = {incident(QStringLiteral("Resolved soon.")), 10};
    fetcher->releaseAll();
    // This fetch was started by the timer, so there is no task to await; the event loop has to run
    // for the coroutine to resume.
    QCoreApplication::processEvents();
    EXPECT_EQ(banner().message, incident(QStringLiteral("Resolved soon.")));
    EXPECT_EQ(clock->pendingCount(), 0u);
    EXPECT_FALSE(EmergencyMessageStories::isRunning());
}

TEST_F(EmergencyMessageTest, TheUsersFoldingSurvivesTheSameMessageOnly)
{
    fetcher->answer = {incident(), 15};
    await(EmergencyMessageStories::launchEmergencyMessagePeriodicFetch());
    EmergencyMessageStories::toggleEmergencyMessageBanner();
    EXPECT_EQ(banner(), (EmergencyMessageBannerState{false, incident()}));

    // The same message comes back, and the folded state is kept because the messages compare
    // equal.
    clock->advance(15min);
    EXPECT_EQ(fetcher->calls, 2);
    EXPECT_EQ(banner(), (EmergencyMessageBannerState{false, incident()}));

    fetcher->answer = {incident(QStringLiteral("Synchronisation is back to normal.")), 15};
    clock->advance(15min);
    EXPECT_EQ(banner(),
              (EmergencyMessageBannerState{true, incident(QStringLiteral("Synchronisation is back to normal."))}));

    // A throwing fetcher keeps what is shown for an hour.
    fetcher->throws = true;
    // The fourth fetch: the launch and two timers came before it.
    clock->advance(15min);
    EXPECT_TRUE(banner().message);
    EXPECT_EQ(reporter->contexts(), QStringList{QStringLiteral("EmergencyMessageStories._fetchEmergencyMessage")});
    fetcher->throws = false;
    fetcher->answer = {std::nullopt, 15};
    // The step is an hour and not the 15 minutes of the last good answer, and ends one second
    // short of it.
    clock->advance(60min - 1s);
    EXPECT_EQ(fetcher->calls, 4);
    clock->advance(1s);
    EXPECT_EQ(fetcher->calls, 5);
    // An answer without a message clears the banner completely, unlike the exception above, which
    // left it in place.
    EXPECT_EQ(banner(), EmergencyMessageBannerState{});
}

TEST_F(EmergencyMessageTest, AnUnreachableServerRemovesTheBannerAndRetriesInAnHour)
{
    // The real fetcher against a personal server that does not answer.
    ServiceLocator::instance().registerVornalisApi(
        std::make_shared<VornalisApi>(QStringLiteral("7.1.0"), QStringLiteral("http://127.0.0.1:9")));
    EmergencyMessageStories::setEmergencyMessageFetcher(std::make_shared<HttpEmergencyMessageFetcher>());
    // Put there beforehand, so that the test sees a banner being removed and not one that never
    // appeared.
    emergencyMessageBannerState().setValue(EmergencyMessageBannerState{true, incident()});

    await(EmergencyMessageStories::launchEmergencyMessagePeriodicFetch());

    EXPECT_EQ(banner(), EmergencyMessageBannerState{});
    // The context is the real fetcher's own, not the stories' one seen with the throwing fetcher:
    // the failure is dealt with inside the fetcher, and so the banner goes instead of staying.
    EXPECT_EQ(reporter->contexts(), QStringList{QStringLiteral("fetchEmergencyMessage")});
    EXPECT_TRUE(EmergencyMessageStories::isRunning());
    EXPECT_EQ(clock->pendingCount(), 1u);
}

} // namespace
} // namespace vornalis::test
