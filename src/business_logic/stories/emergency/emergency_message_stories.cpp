/*
 * Keeps the emergency message banner current: it fetches a message, decides whether this version
 * at this moment should show it, and schedules the next fetch. The fetcher, running flag, chain
 * number and timer live in one state reached through emergencyFetch(). A launch runs a first
 * cycle, each cycle arms a timer while the fetch is running, and the timer starts the next cycle
 * through the same reporting wrapper. Since a pause or a launch can happen during a wait, cycles
 * check the state again after it.
 */
#include "business_logic/stories/emergency/emergency_message_stories.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/platform_and_web_services/desktop/url_opening.h"
#include "business_logic/platform_and_web_services/platform_facts/app_version.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/helpers/check_period.h"
#include "business_logic/services/helpers/time_source.h"
#include "business_logic/services/helpers/version_compare.h"
#include "business_logic/services/service_locator.h"
#include "business_logic/stories/story_frame.h"

#include <cstdint>

namespace vornalis {

namespace {

struct EmergencyFetchState {
    // Null until a fetch needs it; the HTTP fetcher is then created unless another was set.
    std::shared_ptr<EmergencyMessageFetcher> fetcher;
    // True from the launch until a pause or a cycle that throws, including while an answer is
    // awaited and no timer is armed yet.
    bool running = false;
    // Each launch starts a new chain; a cycle of an older chain (one still awaiting its answer when
    // the fetch was paused and launched again) neither arms a timer nor touches the banner, so there
    // is never more than one chain of fetches.
    std::uint64_t chain = 0;
    std::unique_ptr<ScheduledCall> timer;
};

EmergencyFetchState& emergencyFetch()
{
    static EmergencyFetchState state;
    return state;
}

// The wait in minutes after a failed fetch, when no answer supplies an interval.
constexpr double kFallbackIntervalMinutes = 60.0;

QCoro::Task<EmergencyMessageWithCheckInterval> fetchEmergencyMessageOrKeep()
{
    try {
        if (!emergencyFetch().fetcher) {
            emergencyFetch().fetcher = std::make_shared<HttpEmergencyMessageFetcher>();
        }
        // This local share keeps the fetcher alive through the wait, even if the one in the state
        // is replaced or reset meanwhile.
        const std::shared_ptr<EmergencyMessageFetcher> fetcher = emergencyFetch().fetcher;
        co_return co_await fetcher->fetchEmergencyMessage();
    } catch (...) {
        reportExceptionInBackground(std::current_exception(),
                                    QStringLiteral("EmergencyMessageStories._fetchEmergencyMessage"));
    }
    // After a fetcher throws, the message already on the banner is returned as if it had been
    // fetched, so the cycle applies its usual tests to it and goes on.
    co_return EmergencyMessageWithCheckInterval{emergencyMessageBannerState().value().message,
                                                kFallbackIntervalMinutes};
}

// Declared ahead because the two functions need each other: the wrapper awaits a cycle, and the
// cycle's timer starts the wrapper.
QCoro::Task<void> runFetchCycle(std::uint64_t chain);

QCoro::Task<void> runCycleReporting(std::uint64_t chain)
{
    try {
        co_await runFetchCycle(chain);
    } catch (...) {
        // Only the current chain may clear the flag; an older one that fails late would otherwise
        // mark a newer launch as stopped.
        if (emergencyFetch().chain == chain) {
            emergencyFetch().running = false;
        }
        reportExceptionInBackground(std::current_exception(),
                                    QStringLiteral("EmergencryMessageStories.launchEmergencyMessagePeriodicFetch"));
    }
}

QCoro::Task<void> runFetchCycle(std::uint64_t chain)
{
    const EmergencyMessageWithCheckInterval answer = co_await fetchEmergencyMessageOrKeep();
    EmergencyFetchState& state = emergencyFetch();
    // For example, a launch makes chain 1, then a pause and a new launch make chain 2. When the
    // first answer arrives, 1 differs from 2 and it is dropped.
    if (state.chain != chain) {
        co_return;
    }
    // A pause leaves the chain number alone, so an answer arriving after it passes the test above:
    // it still updates the banner but arms no timer. Arming comes before the banner code, whose
    // early return would otherwise end the chain.
    if (state.running) {
        state.timer = timeSource().callAfter(checkPeriodFromMinutes(answer.checkIntervalInMinutes), [chain] {
            if (emergencyFetch().running && emergencyFetch().chain == chain) {
                addLog(QStringLiteral("launchEmergencyMessagePeriodicFetch"));
                // Not awaited, since a timer callback cannot wait. A QCoro task starts at once and
                // runs on after its Task object is gone, and runCycleReporting catches what the
                // cycle throws.
                auto cycle = runCycleReporting(chain);
                Q_UNUSED(cycle);
            }
        });
    }
    if (!answer.emergencyMessage || !EmergencyMessageStories::shouldShow(*answer.emergencyMessage)) {
        emergencyMessageBannerState().setValue(EmergencyMessageBannerState{false, std::nullopt});
        co_return;
    }
    const EmergencyMessageBannerState shown = emergencyMessageBannerState().value();
    // A new or changed message opens the banner, while the same one keeps the user's choice: if A
    // was collapsed, fetching A again leaves it collapsed and fetching B expands it.
    const bool expanded = shown.isExpanded || !shown.message || *shown.message != *answer.emergencyMessage;
    emergencyMessageBannerState().setValue(EmergencyMessageBannerState{expanded, answer.emergencyMessage});
}

// A missing bound leaves its side open, and a message with neither bound matches every version.
bool isInVersionRange(const EmergencyMessage& message)
{
    const QString version = removeSuffixFromVersion(AppVersion::cached());
    if (message.minVersion && message.maxVersion) {
        return isVersionBetweenVersions(*message.minVersion, *message.maxVersion, version);
    }
    if (message.maxVersion) {
        return isVersionLowerOrEqual(version, *message.maxVersion);
    }
    if (message.minVersion) {
        return isVersionGreaterOrEqual(version, *message.minVersion);
    }
    return true;
}

// The start is included and the end is not: with a window from 100 to 200, the times 100 and 199
// are inside and 200 is outside. A missing date leaves its side open.
bool isInPublicationWindow(const EmergencyMessage& message)
{
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::microseconds>(timeSource().now().time_since_epoch()).count();
    const bool started = !message.publishDate || now >= message.publishDate->microsecondsSinceEpoch();
    const bool ended = message.maxDate && now >= message.maxDate->microsecondsSinceEpoch();
    return started && !ended;
}

} // namespace

QCoro::Task<EmergencyMessageWithCheckInterval> HttpEmergencyMessageFetcher::fetchEmergencyMessage()
{
    try {
        const VornalisApi& api = ServiceLocator::instance().requireVornalisApi();
        const EmergencyMessageResponseDto reply = co_await api.getEmergencyMessage();
        co_return EmergencyMessageWithCheckInterval::fromDTO(reply);
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("fetchEmergencyMessage"));
    }
    co_return EmergencyMessageWithCheckInterval{std::nullopt, kFallbackIntervalMinutes};
}

// Takes effect at the next fetch; a null pointer brings back the HTTP fetcher, which is then
// created on demand.
void EmergencyMessageStories::setEmergencyMessageFetcher(std::shared_ptr<EmergencyMessageFetcher> fetcher)
{
    emergencyFetch().fetcher = std::move(fetcher);
}

QCoro::Task<void> EmergencyMessageStories::launchEmergencyMessagePeriodicFetch()
{
    EmergencyFetchState& state = emergencyFetch();
    if (state.running) {
        co_return;
    }
    addLog(QStringLiteral("launchEmergencyMessagePeriodicFetch"));
    state.running = true;
    // A cycle that throws clears the running flag but not the timer, so one from an earlier chain
    // may still be held here.
    state.timer.reset();
    const std::uint64_t chain = ++state.chain;
    // Completes after the first cycle, not when the periodic fetch stops; later cycles are started
    // by the timer.
    co_await runCycleReporting(chain);
}

void EmergencyMessageStories::pauseEmergencyMessagePeriodicFetch()
{
    emergencyFetch().running = false;
    emergencyFetch().timer.reset();
}

void EmergencyMessageStories::toggleEmergencyMessageBanner()
{
    const EmergencyMessageBannerState shown = emergencyMessageBannerState().value();
    emergencyMessageBannerState().setValue(EmergencyMessageBannerState{!shown.isExpanded, shown.message});
}

bool EmergencyMessageStories::shouldShow(const EmergencyMessage& message)
{
    return isInVersionRange(message) && isInPublicationWindow(message) && !message.hideLinux;
}

bool EmergencyMessageStories::isRunning() { return emergencyFetch().running; }
bool EmergencyMessageStories::hasPendingTimer() { return emergencyFetch().timer != nullptr; }

void EmergencyMessageStories::resetForTests()
{
    EmergencyFetchState& state = emergencyFetch();
    state.running = false;
    state.timer.reset();
    state.fetcher.reset();
    // Raised, not set back to zero: a cycle still waiting becomes outdated, whereas a restarted
    // count could give a later launch the same number and let the old cycle pass as current.
    ++state.chain;
}

QCoro::Task<void> EmergencyMessageStories::storyOpenMessageLink(QString link,
                                                                std::function<void(std::exception_ptr)> onError)
{
    StoryFrameOptions options = backgroundStoryOptions(false);
    options.report = StoryReport::none; // a refused address is the user's to read, not a fault
    auto story = runStory(
        QStringLiteral("storyOpenMessageLink"),
        [link](StoryRun&) -> QCoro::Task<void> { co_await serviceOpenUrl(link); }, onError, std::move(options));
    co_await std::move(story);
}

} // namespace vornalis
