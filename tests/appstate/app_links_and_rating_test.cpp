// Links opened from other applications, recognised by their shape and handed to the story that
// owns them; and the store-rating question, counted once per run against the stored preferences.
#include "appstate_fixture.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "business_logic/stories/app_links/vornalis_app_links.h"
#include "business_logic/stories/app_update/app_rating.h"
#include "business_logic/stories/browser_extension/browser_extension_config_stories.h"
#include "business_logic/stories/connectors/connector_stories.h"
#include "business_logic/stories/perso_pairing/perso_pairing_stories.h"
#include "business_logic/stories/pro_vault/pro_setup_story.h"
#include "business_logic/stories/totp/totp_stories.h"
#include "business_logic/stories/trusted_contact/trusted_contact_stories.h"
#include "gui/shell/completion.h"
#include "support/fake_platform.h"
#include "support/manual_time_source.h"
#include "vornalis_core/platform_interface/desktop_services.h"

#include <chrono>

namespace vornalis::test {
namespace {

using namespace std::chrono_literals;

// Pins the shape rules as a table of links and expected kinds, nullopt meaning that no shape
// matches. The rows show that connector and device-protocol links match under a foreign scheme
// while pro-setup links do not, and that the https forms need the exact host and path.
TEST(AppLinkShapes, EachLinkIsRecognisedByTheFirstShapeItMatches)
{
    using K = AppLinkKind;
    // Near misses stand beside the matches so that each condition is tested alone: for totp, one
    // row changes the host to hotp, one drops the secret and one changes the scheme.
    const std::vector<std::pair<const char*, std::optional<AppLinkKind>>> cases{
        {"vornalis://contact-protocol?code=abc-def-ghi", K::contactProtocol},
        {"https://app.vornalis.com/contact-protocol?code=abc", K::contactProtocol},
        {"https://app.vornalis.com/contact-protocol/more?code=abc", std::nullopt},
        {"https://elsewhere.example/contact-protocol?code=abc", std::nullopt},
        {"vornalis://contact-protocol?name=Ann", std::nullopt},
        {"vornalis://protocol?url=https%3A%2F%2Fpartner.example&buttonId=b1", K::connector},
        {"anything://protocol?url=&buttonId=", K::connector}, // present keys count, whatever their values
        {"vornalis://protocol?url=https%3A%2F%2Fpartner.example", std::nullopt},
        {"vornalis://browser-setup?authorizationId=a&secretKey=k&name=Firefox", K::browserSetup},
        {"vornalis://browser-setup?authorizationId=a&secretKey=k", std::nullopt}, // no name: nothing else matches
        {"vornalis://pro-setup?url=https%3A%2F%2Forg.example", K::proSetup},
        {"https://app.vornalis.com/pro-setup?url=https%3A%2F%2Forg.example", K::proSetup},
        {"https://app.vornalis.com/pro-setup/x?url=https%3A%2F%2Forg.example", std::nullopt},
        {"http://app.vornalis.com/pro-setup?url=https%3A%2F%2Forg.example", std::nullopt},
        {"other://pro-setup?url=https%3A%2F%2Forg.example", std::nullopt},
        {"vornalis://device-protocol?code=12-34", K::devicePairing},
        {"other://device-protocol?code=12-34", K::devicePairing},
        {"vornalis://device-protocol", std::nullopt},
        {"otpauth://totp/Shop:ann@example.com?secret=JBFHX9CSUMMI2IFV&issuer=Shop", K::totp},
        {"otpauth://hotp/Shop:ann?secret=JBFHX9CSUMMI2IFV&counter=1", std::nullopt},
        {"otpauth://totp/Shop:ann", std::nullopt},
        {"vornalis://totp?secret=JBFHX9CSUMMI2IFV", std::nullopt},
        // A link carrying the keys of two shapes goes to the first in the order.
        {"vornalis://protocol?url=u&buttonId=b&code=abc-def-ghi", K::connector},
        {"vornalis://unknown?code=1", std::nullopt},
        {"not a link at all", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the link is
        // printed to tell which row failed.
        EXPECT_EQ(VornalisAppLinks::kindOf(QUrl(QString::fromUtf8(text))), expected) << text;
    }
}

// Pairing codes and one-time-password secrets travel in the query, so a link has to be cut down to
// this form before it is logged.
TEST(AppLinkShapes, TheLogFormNeverCarriesTheQueryOrTheUser)
{
    // The form puts a slash after the host and then appends the path. An empty path leaves the one
    // slash; a path brings its own, which gives the "//" in the next two cases.
    EXPECT_EQ(VornalisAppLinks::logForm(QUrl(QStringLiteral("vornalis://device-protocol?code=secret-code"))),
              QStringLiteral("vornalis://device-protocol/"));
    // The user, the password, the query and the fragment all go; port 8443 stays.
    EXPECT_EQ(VornalisAppLinks::logForm(QUrl(QStringLiteral("https://ann:pw@app.vornalis.com:8443/pro-setup?url=x#f"))),
              QStringLiteral("https://app.vornalis.com:8443//pro-setup"));
    // Shop:ann is the path of this link, not its user part, so it is kept.
    EXPECT_EQ(VornalisAppLinks::logForm(QUrl(QStringLiteral("otpauth://totp/Shop:ann?secret=JBSWY3DP"))),
              QStringLiteral("otpauth://totp//Shop:ann"));
}

// Every story's first callback records that the story was reached, with what the link gave it.
class AppLinkDispatchTest : public AppStateTest {
protected:
    // The base set-up and the application-wide state come first; then the callbacks are replaced
    // by recorders. These are process-wide and capture this fixture, so one added here must also
    // be cleared in TearDown.
    void SetUp() override
    {
        AppStateTest::SetUp();
        installAppWideState();
        ContactProtocolCallbacks::onBadFormat = [this] { reached.append(QStringLiteral("contact: bad format")); };
        // The vault choosers answer with no vault, so these stories get no vault to go on with and
        // the record shows just that they asked.
        ConnectorStories::onRequestChooseVault = [this]() -> QCoro::Task<std::pair<std::optional<std::int64_t>, bool>> {
            reached.append(QStringLiteral("connector: choose vault"));
            co_return std::pair<std::optional<std::int64_t>, bool>{std::nullopt, false};
        };
        BrowserExtensionConfigStories::requestSelectVault = [this]() -> QCoro::Task<std::optional<std::int64_t>> {
            reached.append(QStringLiteral("browser: choose vault"));
            co_return std::nullopt;
        };
        ProSetupStory::onLinkParseSuccess = [this](QString url) { reached.append(QStringLiteral("pro: ") + url); };
        PersoPairingStories::goToPairing = [this](const QString& code) {
            reached.append(QStringLiteral("pairing: ") + code);
        };
        TotpLinkStory::requestChooseVault = [this]() -> QCoro::Task<std::pair<std::optional<std::int64_t>, bool>> {
            reached.append(QStringLiteral("totp: choose vault"));
            co_return std::pair<std::optional<std::int64_t>, bool>{std::nullopt, false};
        };
    }
    void TearDown() override
    {
        // The recorders point into this fixture, so they are removed before it goes; a later call
        // would otherwise write to a destroyed list.
        ContactProtocolCallbacks::onBadFormat = nullptr;
        ConnectorStories::onRequestChooseVault = nullptr;
        BrowserExtensionConfigStories::requestSelectVault = nullptr;
        ProSetupStory::onLinkParseSuccess = nullptr;
        PersoPairingStories::goToPairing = nullptr;
        TotpLinkStory::requestChooseVault = nullptr;
        AppStateTest::TearDown();
    }

    QStringList reached;
};

TEST_F(AppLinkDispatchTest, EachKindReachesItsOwnStory)
{
    // The expected texts also check what the link handed over, decoded once: ab%2Bcd-12 must
    // arrive as ab+cd-12. The contact code x is malformed, which makes the bad-format callback the
    // one reached.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"vornalis://contact-protocol?code=x", "contact: bad format"},
        {"vornalis://protocol?url=https%3A%2F%2Fpartner.example&buttonId=b1", "connector: choose vault"},
        {"vornalis://browser-setup?authorizationId=a&secretKey=k&name=Firefox", "browser: choose vault"},
        {"vornalis://pro-setup?url=https%3A%2F%2Forg.example%2F1", "pro: https://org.example/1"},
        {"https://app.vornalis.com/pro-setup?url=https%3A%2F%2Forg.example", "pro: https://org.example"},
        {"vornalis://device-protocol?code=ab%2Bcd-12", "pairing: ab+cd-12"},
        {"otpauth://totp/Shop:ann?secret=JBFHX9CSUMMI2IFV", "totp: choose vault"},
    };
    for (const auto& [link, expected] : cases) {
        reached.clear();
        await(VornalisAppLinks::handleAppLink(QUrl(QString::fromUtf8(link))));
        // Comparing the whole list, cleared for each link, also proves that no second recorder was
        // called.
        EXPECT_EQ(reached, QStringList{QString::fromUtf8(expected)}) << link;
    }
    // Links of no known shape reach nobody and are no failure.
    reached.clear();
    // Each of these misses a known shape by one detail, or has an unknown host.
    for (const char* link : {"otpauth://hotp/Shop:ann?secret=JBFHX9CSUMMI2IFV", "vornalis://browser-setup?name=x",
                             "https://app.vornalis.com/pro-setup/x?url=u", "vornalis://nothing"}) {
        await(VornalisAppLinks::handleAppLink(QUrl(QString::fromUtf8(link))));
    }
    EXPECT_TRUE(reached.isEmpty()) << reached.join(QLatin1Char('|')).toStdString();
    // An unknown link is ignored quietly: it must leave no error report either.
    EXPECT_TRUE(reporter->reports.empty()) << reporter->contexts().join(QLatin1Char('|')).toStdString();
}

TEST_F(AppLinkDispatchTest, ALinkStoryIsStartedWithoutWaitingForItsEnd)
{
    // The one-time-password story waits for the vault chooser; a pairing link arriving meanwhile
    // still opens its screen at once.
    Completion<bool> chooserClosed;
    // Replaces the recorder from SetUp with one that stays suspended until chooserClosed is
    // completed. The copy captured here shares its state with the local one. Captures live in the
    // lambda object, not in the coroutine frame, so the callback must stay installed until this
    // coroutine has ended.
    TotpLinkStory::requestChooseVault = [this,
                                         chooserClosed]() -> QCoro::Task<std::pair<std::optional<std::int64_t>, bool>> {
        reached.append(QStringLiteral("totp: choose vault"));
        co_await chooserClosed;
        reached.append(QStringLiteral("totp: chooser closed"));
        co_return std::pair<std::optional<std::int64_t>, bool>{std::nullopt, false};
    };
    // Were the story awaited inside handleAppLink, this line would not return, since the chooser
    // is closed further down.
    await(VornalisAppLinks::handleAppLink(QUrl(QStringLiteral("otpauth://totp/Shop:ann?secret=JBFHX9CSUMMI2IFV"))));
    await(VornalisAppLinks::handleAppLink(QUrl(QStringLiteral("vornalis://device-protocol?code=1-2"))));
    EXPECT_EQ(reached, (QStringList{QStringLiteral("totp: choose vault"), QStringLiteral("pairing: 1-2")}));
    chooserClosed.complete(true);
    // Gives the resumed chooser time to record its end, and lets it finish before TearDown removes
    // the callback.
    waitMilliseconds(1);
    // value() yields an empty text if the third entry is missing, so a failure is reported rather
    // than read out of range.
    EXPECT_EQ(reached.value(2), QStringLiteral("totp: chooser closed"));
}

TEST_F(AppLinkDispatchTest, WaitingLinksAreHandledWhenTheStartUpReadsThem)
{
    VornalisAppLinks::setLaunchLinks({QStringLiteral("vornalis://device-protocol?code=secret-1"),
                                      QStringLiteral("vornalis://pro-setup?url=https%3A%2F%2Forg.example")});
    // Setting the launch links just stores them; nothing may be dispatched before the start-up
    // story runs.
    EXPECT_TRUE(reached.isEmpty());
    await(VornalisAppLinks::storyReadInitialAppLinkAndListen());
    // Both links are handled, in the order they were given.
    EXPECT_EQ(reached, (QStringList{QStringLiteral("pairing: secret-1"), QStringLiteral("pro: https://org.example")}));
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral("initial AppLink = vornalis://device-protocol/")));
    // The code did reach the pairing story, as checked above, so its absence from every log line
    // shows that the link was shortened for logging.
    for (const QString& line : reporter->logs) {
        EXPECT_FALSE(line.contains(QStringLiteral("secret-1"))) << line.toStdString();
    }
}

// ---- the rating question --------------------------------------------------------------------

class LauncherLog final : public UrlLauncher {
public:
    // Reports success without opening anything, so tests can count visits to the store.
    bool openUrl(const QUrl& url) override
    {
        opened.append(url.toString());
        return true;
    }
    QStringList opened;
};

// Runs the rating story against a manual clock, a fake platform and a recording launcher.
// AppRating keeps state for the length of a run, and all tests share one process, so that state is
// reset both before and after each test.
class AppRatingTest : public AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        clock = ManualTimeSource::install();
        platform = FakePlatform::install();
        platform->filesDir = dataDir.path();
        // A store build is the starting point; the test of builds that cannot rate changes this
        // for itself.
        platform->storeApp = true;
        launcher = std::make_shared<LauncherLog>();
        UrlLauncher::install(launcher);
        AppRating::resetForTests();
    }
    void TearDown() override
    {
        AppRating::resetForTests();
        UrlLauncher::install(nullptr);
        platform.reset();
        clock.reset();
        AppStateTest::TearDown();
    }

    // Counts back in whole microseconds. The cast to 64 bits must come before the multiplication:
    // a single day is 86,400,000,000 microseconds, already too large for a 32-bit int. daysAgo(0)
    // is exactly the clock's now, so the equality checks on dates rely on the clock standing still
    // between calls.
    DateTime daysAgo(int days) const
    {
        const auto now = std::chrono::duration_cast<std::chrono::microseconds>(clock->now().time_since_epoch()).count();
        return DateTime::fromMicrosecondsSinceEpoch(now - std::int64_t(days) * 86400 * 1000000, false);
    }
    void storePrefs(std::int64_t openings, int firstCheckDaysAgo, int lastRequestDaysAgo)
    {
        // AppRatingPrefs takes the last request before the first check, the reverse of this
        // function's parameters. Both are dates, so a swap would still compile.
        await(
            AppRatingPersistor::set(AppRatingPrefs{openings, daysAgo(lastRequestDaysAgo), daysAgo(firstCheckDaysAgo)}));
    }
    // Asks once; the question answers `answer` and records what it was asked.
    void requestReview(std::optional<bool> answer)
    {
        await(AppRating::storyRequestReviewOnce([this, answer](bool isPerso) -> QCoro::Task<std::optional<bool>> {
            asked.push_back(isPerso);
            // Reading the preferences while the question is open shows what was saved before the
            // answer was given.
            prefsWhileAsking = co_await AppRatingPersistor::get();
            co_return answer;
        }));
    }
    // A new run of the application.
    void newRun()
    {
        // Stands for a restart. prefsWhileAsking is not cleared here, so a test that relies on it
        // being empty resets it itself.
        AppRating::resetForTests();
        asked.clear();
    }

    std::shared_ptr<ManualTimeSource> clock;
    std::shared_ptr<FakePlatform> platform;
    std::shared_ptr<LauncherLog> launcher;
    std::vector<bool> asked;
    std::optional<AppRatingPrefs> prefsWhileAsking;
};

TEST_F(AppRatingTest, TheQuestionComesAfterFiveRunsAndThirtyQuietDays)
{
    struct Case {
        std::int64_t openings;
        int firstCheckDaysAgo;
        int lastRequestDaysAgo;
        bool asks;
    };
    // The limits are strict and all must hold. Five stored runs are too few and six are enough; a
    // first check 30 days ago is too recent and 31 days will do. The rows 6/29/400 and 6/400/29
    // show that each date can block the question alone.
    const std::vector<Case> cases{
        {5, 400, 400, false}, {6, 400, 400, true}, {6, 29, 400, false},
        {6, 400, 29, false},  {6, 30, 400, false}, {6, 31, 31, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.openings << " runs, " << c.firstCheckDaysAgo << "/"
                                        << c.lastRequestDaysAgo);
        newRun();
        prefsWhileAsking.reset();
        storePrefs(c.openings, c.firstCheckDaysAgo, c.lastRequestDaysAgo);
        // The answer is no, so the store must not open in any row; the launcher is checked once
        // after the loop.
        requestReview(false);
        EXPECT_EQ(asked.size(), c.asks ? 1u : 0u);
        // The run is counted whether or not it asks; the last request moves to now before the answer.
        const AppRatingPrefs saved = await(AppRatingPersistor::get());
        // With six stored runs, seven are saved afterwards; with five, six are saved although
        // nothing was asked.
        EXPECT_EQ(saved.nbOpenings, c.openings + 1);
        EXPECT_EQ(saved.firstCheckDate, daysAgo(c.firstCheckDaysAgo));
        // An asking run starts a new quiet period from now; a run that does not ask leaves the
        // date alone.
        EXPECT_EQ(saved.lastRequestDate, c.asks ? daysAgo(0) : daysAgo(c.lastRequestDaysAgo));
        if (c.asks) {
            // ASSERT, because the next line dereferences the optional.
            ASSERT_TRUE(prefsWhileAsking);
            EXPECT_EQ(prefsWhileAsking->lastRequestDate, daysAgo(0));
        }
    }
    EXPECT_TRUE(launcher->opened.isEmpty());
}

TEST_F(AppRatingTest, TheAnswerDecidesWhetherTheRunAsksAgain)
{
    struct Case {
        std::optional<bool> answer;
        bool asksAgain;
        bool opensStore;
    };
    // A dismissal leaves the question open for the rest of the run; no settles it; yes settles it
    // and opens the store.
    for (const Case& c : std::vector<Case>{{std::nullopt, true, false}, {false, false, false}, {true, false, true}}) {
        SCOPED_TRACE(c.answer ? (*c.answer ? "yes" : "no") : "dismissed");
        newRun();
        launcher->opened.clear();
        // Ten runs and 100 days pass every limit, so the answer alone decides the outcome.
        storePrefs(10, 100, 100);
        requestReview(c.answer);
        // After a dismissal this second call asks again, although the first has just moved the
        // last request to now: the stored date is not what holds back a repeat within the run.
        requestReview(c.answer);
        EXPECT_EQ(asked.size(), c.asksAgain ? 2u : 1u);
        // Two calls answered yes still open the store once.
        EXPECT_EQ(launcher->opened.size(), c.opensStore ? 1 : 0);
        // The preferences are counted once per run, however often the question is considered.
        EXPECT_EQ(await(AppRatingPersistor::get()).nbOpenings, 11);
    }
}

TEST_F(AppRatingTest, TheQuestionNamesTheKindOfTheCurrentVaultAndIsNeverAskedTwiceAtOnce)
{
    storePrefs(10, 100, 100);
    // The flag here is the opposite of isPerso: true must lead to a question with isPerso false,
    // and false, further down, to one with true.
    setCurrentVault(4, true);
    Completion<std::optional<bool>> answer;
    int questions = 0;
    // Starts as the wrong value, so the check passes only if the question really set it.
    bool askedForPerso = true;
    auto first = AppRating::storyRequestReviewOnce([&](bool isPerso) -> QCoro::Task<std::optional<bool>> {
        ++questions;
        askedForPerso = isPerso;
        // Keeps the first question open until the test completes the answer. Awaiting the
        // Completion gives an outer optional, and an empty one is flattened to a dismissal.
        co_return (co_await answer).value_or(std::nullopt);
    });
    // The story may suspend before it asks, so this polls for at most 1000 times 2 ms, about two
    // seconds; the bound makes a missing question fail the test instead of hanging it.
    for (int i = 0; i < 1000 && questions == 0; ++i) {
        waitMilliseconds(2);
    }
    // The first question is still open, so this call must return without running its lambda;
    // otherwise the count would reach 2.
    await(AppRating::storyRequestReviewOnce([&](bool) -> QCoro::Task<std::optional<bool>> {
        ++questions;
        co_return false;
    }));
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(askedForPerso);
    // A dismissal, which leaves the run free to ask again below.
    answer.complete(std::nullopt);
    // The first lambda refers to locals of this test, so its task must end before they do.
    await(std::move(first));

    // Once that question is gone, a personal vault's user may be asked again in the run.
    setCurrentVault(1, false);
    requestReview(std::nullopt);
    // The earlier lambdas did not write to asked, so it holds just this last question.
    EXPECT_EQ(asked, std::vector<bool>{true});
}

TEST_F(AppRatingTest, ABuildThatCannotRateNeverAsksNorCounts)
{
    struct Case {
        const char* name;
        bool storeApp;
        bool promptAvailable;
        std::optional<QString> failure;
    };
    // Each row has one obstacle. In the last, the build and the prompt are both fine, so the
    // failure alone must stop the question.
    const std::vector<Case> cases{
        {"not a store build (Linux)", false, true, std::nullopt},
        {"no rating prompt", true, false, std::nullopt},
        {"the platform fails", true, true, QStringLiteral("store unreachable")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newRun();
        // Drops the reports of the previous row, so the check on contexts concerns this one alone.
        reporter->reports.clear();
        platform->storeApp = c.storeApp;
        platform->ratingPromptAvailable = c.promptAvailable;
        platform->ratingPromptFailure = c.failure;
        // These preferences would lead to a question on a build that can rate.
        storePrefs(10, 100, 100);
        requestReview(true);
        EXPECT_TRUE(asked.empty());
        // The count stays at 10, not 11: a run that cannot ask is not counted.
        EXPECT_EQ(await(AppRatingPersistor::get()).nbOpenings, 10);
        // A platform failure is reported once and does not reach the caller; merely lacking a
        // store or a prompt is no failure and reports nothing.
        EXPECT_EQ(reporter->contexts(), c.failure ? QStringList{QStringLiteral("AppRating._init")} : QStringList{});
    }
}

} // namespace
} // namespace vornalis::test
