// The one frame stories run in: what a failure does to the loading overlay, the synchronisation
// indicator, the report and the screen's answer, according to the story's options.
#include "appstate_fixture.h"

#include "business_logic/business_state/app_state/app_state.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/story_frame.h"

#include <QCoroTimer>

#include <stdexcept>

namespace vornalis::test {
namespace {

// The app-wide state, with every overlay and indicator call written down in order.
class RecordingAppState : public AppState {
public:
    // Each override notes the call before passing it on, so `calls` has the order of arrival while
    // the real state still changes. That is why tests can check loadingState() and
    // synchronizationState() as well.
    void showLoader(std::optional<QString> message = std::nullopt) override
    {
        calls.append(QStringLiteral("show"));
        AppState::showLoader(std::move(message));
    }
    void hideLoader() override
    {
        calls.append(QStringLiteral("hide"));
        AppState::hideLoader();
    }
    void syncLoaderStart() override
    {
        calls.append(QStringLiteral("syncing"));
        AppState::syncLoaderStart();
    }
    void syncLoaderSuccess() override
    {
        calls.append(QStringLiteral("success"));
        AppState::syncLoaderSuccess();
    }
    void syncLoaderFailure() override
    {
        calls.append(QStringLiteral("failure"));
        AppState::syncLoaderFailure();
    }

    // One list for overlay and indicator together, because their relative order is what the tests
    // compare. Tests can append their own marks to it, and clear it between cases.
    QStringList calls;
};

class StoryFrameTest : public AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        // Comes after the base set-up so that the recording state is the one in place when a story
        // runs.
        installAppStateServices(appState);
    }
    void TearDown() override
    {
        // Undone in reverse order: the recording state is withdrawn before the base class tears
        // down the rest.
        installAppStateServices(nullptr);
        AppStateTest::TearDown();
    }

    // GoogleTest builds a new fixture for each test, so no recorded calls carry over from one test
    // to the next.
    std::shared_ptr<RecordingAppState> appState = std::make_shared<RecordingAppState>();
};

using Body = std::function<QCoro::Task<void>(StoryRun&)>;

// Takes the options by value and returns the changed copy, so these helpers can be wrapped around
// backgroundStoryOptions() or `{}` directly in the table of cases.
StoryFrameOptions withContext(StoryFrameOptions options, QString context)
{
    options.reportContext = std::move(context);
    return options;
}

StoryFrameOptions reportedAfter(StoryFrameOptions options)
{
    options.reportAfterHandler = true;
    return options;
}

StoryFrameOptions expectedFailuresUnreported(StoryFrameOptions options)
{
    // Any failure other than a locked vault is still reported. The predicate decides on the report
    // only; the failure handler runs either way.
    options.reportsFailure = [](const std::exception_ptr& failure) { return !isA<VaultLockedException>(failure); };
    return options;
}

TEST_F(StoryFrameTest, AFailureSettlesTheOverlayAndIndicatorOnceThenReportsAndAnswersAsTheOptionsSay)
{
    // The screen's success callback fails after the local write: the overlay was hidden and the
    // indicator said success; the frame hides nothing twice and marks the indicator failed.
    const Body failsAfterSuccess = [](StoryRun& run) -> QCoro::Task<void> {
        // start() shows the overlay and sets the indicator to syncing. The short sleep then
        // suspends the coroutine, so the failure arrives after the story has returned to the event
        // loop and not during the first call.
        run.start();
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        run.succeed();
        throw std::runtime_error("the screen's callback failed");
    };
    const Body failsUnderTheOverlay = [](StoryRun& run) -> QCoro::Task<void> {
        run.start();
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw std::runtime_error("the operation failed");
    };
    // Fails without calling start(), so there is no overlay to hide. What happens to the indicator
    // then depends on the options alone.
    const Body failsBeforeStarting = [](StoryRun&) -> QCoro::Task<void> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw std::logic_error("no current vault");
    };
    const Body failsUnderTheOverlayAlone = [](StoryRun& run) -> QCoro::Task<void> {
        // Shows the overlay without touching the indicator, so a background story that fails here
        // should leave just "show" and "hide".
        run.showOverlay();
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw VaultLockedException();
    };
    struct Case {
        const char* label;
        Body body;
        StoryFrameOptions options;
        QStringList calls;
        QStringList reports; // contexts reported by the end
        bool reportedFirst; // the report was made before the failure handler ran
    };
    // Serves as the breadcrumb and, unless the options name another context, as the context of the
    // report.
    const QString name = QStringLiteral("storyUnderTest");
    // In the first case succeed() has already produced "hide" and "success", so the frame adds
    // only "failure". Background options spare the indicator only when the story never set it:
    // after start() it reads syncing, so "failure" must follow even there.
    const Case cases[] = {
        {"failure after the local write, own report context",
         failsAfterSuccess,
         withContext({}, QStringLiteral("Stories.underTest")),
         {"show", "syncing", "hide", "success", "failure"},
         {"Stories.underTest"},
         true},
        {"failure under the overlay", failsUnderTheOverlay, {}, {"show", "syncing", "hide", "failure"}, {name}, true},
        {"failure before the start marks the indicator", failsBeforeStarting, {}, {"failure"}, {name}, true},
        {"story nobody waits on leaves the indicator alone",
         failsBeforeStarting,
         backgroundStoryOptions(),
         {},
         {name},
         true},
        {"report after the answer",
         failsUnderTheOverlay,
         reportedAfter(backgroundStoryOptions()),
         {"show", "syncing", "hide", "failure"},
         {name},
         false},
        {"a failure the screen expects is not reported",
         failsUnderTheOverlayAlone,
         expectedFailuresUnreported(backgroundStoryOptions()),
         {"show", "hide"},
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        appState->calls.clear();
        reporter->reports.clear();
        reporter->logs.clear();
        int answers = 0;
        bool reportedFirst = false;
        std::exception_ptr handled;
        await(runStory(
            name, c.body,
            [&](std::exception_ptr) {
                // Sampled inside the handler, the only moment at which the order of report and
                // answer can be seen. It stays false both when the report comes later and when
                // there is none.
                ++answers;
                reportedFirst = !reporter->reports.empty();
                handled = storyFailureBeingHandled();
            },
            c.options));
        EXPECT_EQ(appState->calls, c.calls);
        EXPECT_EQ(reporter->contexts(), c.reports);
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(reportedFirst, c.reportedFirst);
        EXPECT_TRUE(handled) << "the handler sees the failure it runs for";
        // The whole list is compared, so there is one breadcrumb and it carries the story's name
        // even when the report uses another context.
        EXPECT_EQ(reporter->logs, QStringList{name}) << "the breadcrumb";
        EXPECT_FALSE(loadingState().value().shown);
    }
}

TEST_F(StoryFrameTest, AnOperationStorySaysSuccessBeforeTheOverlayGoesOnlyWhenAsked)
{
    for (const bool successFirst : {false, true}) {
        SCOPED_TRACE(successFirst);
        appState->calls.clear();
        StoryFrameOptions options;
        options.successBeforeOverlay = successFirst;
        // The success callback writes "answer" into the same list as the state's calls, so its
        // place relative to "hide" and "success" can be compared. With the option set it comes
        // before "hide", otherwise after "success".
        await(runStoryOperation(
            QStringLiteral("storyUnderTest"),
            [] { return madeOnServer(QCoro::sleepFor(std::chrono::milliseconds(1))); },
            [this] { appState->calls.append(QStringLiteral("answer")); }, {}, options));
        const QStringList expected = successFirst ? QStringList{"show", "syncing", "answer", "hide", "success"}
                                                  : QStringList{"show", "syncing", "hide", "success", "answer"};
        EXPECT_EQ(appState->calls, expected);
    }
    // A check that answers no ends the story before the overlay, quietly.
    appState->calls.clear();
    bool ran = false;
    // The last argument is the check made beforehand. When it gives false, the operation does not
    // run, nothing is shown and nothing is reported.
    await(runStoryOperation(
        QStringLiteral("storyUnderTest"),
        [&ran]() -> QCoro::Task<ChangeFate> {
            ran = true;
            co_return ChangeFate::sent();
        },
        {}, {}, {}, []() -> QCoro::Task<bool> { co_return false; }));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(appState->calls.isEmpty());
    EXPECT_TRUE(reporter->reports.empty());
}

// The frame alone turns what became of a change into the story's outcome: one kept on this device
// without being sent ends the story as saved, the server's refusal as its reason, on the indicator,
// and whether a lock loses it; only a change that was not kept goes to the failure handler.
TEST_F(StoryFrameTest, AChangeKeptWithoutBeingSentEndsAsSavedWithItsReason)
{
    // These exceptions are made once and shared by the cases, because two exception_ptr values are
    // equal only when they refer to the same exception object. The comparison of the reason below
    // relies on that.
    const std::exception_ptr outdated = std::make_exception_ptr(DeprecatedAppException());
    const std::exception_ptr revoked = std::make_exception_ptr(PersoDeviceRevokedException());
    const std::exception_ptr unreached =
        std::make_exception_ptr(HttpTransportException(QStringLiteral("POST"), QUrl(), std::nullopt));
    const std::exception_ptr diskFull = std::make_exception_ptr(DiskFullException());
    // What each change the story awaits ends with: a fate, or a failure thrown (nothing kept).
    struct Change {
        ChangeFate fate;
        // When set, it takes precedence over `fate`: the change throws and gives no fate. A Change
        // written as `{}` has neither and counts as sent.
        std::exception_ptr thrown;
    };
    const struct {
        const char* label;
        std::vector<Change> changes;
        bool saved;
        bool synchronised;
        // Stays null when the server was merely out of reach. With unreached, outdated and revoked
        // in turn, the first gives no reason, the second sets it and the third does not replace
        // it.
        std::exception_ptr reason;
        // Follows the second argument of keptAfter: one change kept in memory only is enough to
        // set it for the whole story.
        bool lostAtLock;
        QStringList calls;
    } cases[] = {
        {"synchronised", {{}}, true, true, nullptr, false, {"show", "syncing", "hide", "success"}},
        {"kept, the server out of reach",
         {{ChangeFate::keptAfter(unreached, false), nullptr}},
         true,
         false,
         nullptr,
         false,
         {"show", "syncing", "hide", "failure"}},
        {"kept, the server refused it",
         {{ChangeFate::keptAfter(outdated, false), nullptr}},
         true,
         false,
         outdated,
         false,
         {"show", "syncing", "hide", "failure"}},
        {"the first reason of several",
         {{ChangeFate::keptAfter(unreached, false), nullptr},
          {ChangeFate::keptAfter(outdated, false), nullptr},
          {ChangeFate::keptAfter(revoked, false), nullptr}},
         true,
         false,
         outdated,
         false,
         {"show", "syncing", "hide", "failure"}},
        {"kept in memory only",
         {{}, {ChangeFate::keptAfter(unreached, true), nullptr}},
         true,
         false,
         nullptr,
         true,
         {"show", "syncing", "hide", "failure"}},
        {"refused by the disk, nothing kept",
         {{{}, diskFull}},
         false,
         false,
         nullptr,
         false,
         {"show", "syncing", "hide", "failure"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        appState->calls.clear();
        reporter->reports.clear();
        // Filled only after succeed() returns, so it stays empty when a change throws, and its
        // presence tells whether the story ended as saved.
        std::optional<SaveOutcome> outcome;
        int refusals = 0;
        const auto changes = c.changes;
        await(runStory(
            QStringLiteral("storyUnderTest"),
            [&, changes](StoryRun& run) -> QCoro::Task<void> {
                run.start();
                for (const Change& change : changes) {
                    // The inner coroutine reads `change` from its closure. That temporary lives
                    // until the whole co_await expression is over, so the capture is still valid
                    // after the sleep.
                    co_await run.saving([change]() -> QCoro::Task<ChangeFate> {
                        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
                        if (change.thrown) {
                            std::rethrow_exception(change.thrown);
                        }
                        co_return change.fate;
                    }());
                }
                // Called whenever no change threw, even if some were not sent. The frame remembers
                // their fates, hides the overlay and then marks the indicator "failure" instead of
                // "success".
                run.succeed();
                outcome = run.outcome();
            },
            [&](std::exception_ptr) { ++refusals; }));
        EXPECT_EQ(outcome.has_value(), c.saved);
        // A change kept on the device does not reach the failure handler; one that was not kept
        // reaches it exactly once.
        EXPECT_EQ(refusals, c.saved ? 0 : 1);
        if (outcome) {
            EXPECT_EQ(outcome->synchronised, c.synchronised);
            EXPECT_EQ(outcome->notSynchronisedBecause, c.reason);
            EXPECT_EQ(outcome->lostAtLock, c.lostAtLock);
        }
        EXPECT_EQ(appState->calls, c.calls);
        EXPECT_EQ(synchronizationState().value(), c.synchronised ? SyncState::success : SyncState::failure);
        // Every failure met is reported, kept or not.
        std::size_t failures = 0;
        for (const Change& change : c.changes) {
            // The case with three unsent changes expects three reports, the one with a sent and a
            // kept change expects one, and the disk refusal expects one.
            failures += (change.thrown || !change.fate.isSent()) ? 1 : 0;
        }
        EXPECT_EQ(reporter->reports.size(), failures);
        EXPECT_FALSE(loadingState().value().shown);
    }
}

} // namespace
} // namespace vornalis::test
