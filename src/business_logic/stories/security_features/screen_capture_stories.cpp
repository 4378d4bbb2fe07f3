/*
 * Switches screenshot protection on and off, and lets it lapse for a limited time. The published
 * state and the single allowance timer are function-local statics shared by all callers. Each
 * switch calls the platform channel first and publishes the state afterwards, so a channel call
 * that throws leaves the state untouched. When the timer ends, endAllowance() runs a story of its
 * own, because the timer fires outside the story that started it.
 */
#include "business_logic/stories/security_features/screen_capture_stories.h"

#include "business_logic/platform_and_web_services/platform_facts/vornalis_platform_channel.h"
#include "business_logic/services/helpers/deadline_timer.h"
#include "business_logic/stories/story_frame.h"

#include <memory>

namespace vornalis {

namespace {

const QString kSetPreventScreenCapture = QStringLiteral("setPreventScreenCapture");

std::unique_ptr<DeadlineTimer>& allowanceTimer()
{
    static std::unique_ptr<DeadlineTimer> timer;
    return timer;
}

// Turns protection on and publishes it (the channel's "enableScreenshotProtection").
QCoro::Task<void> protect()
{
    // The channel's names speak of capture, not of protection: disabling capture is what turns
    // protection on.
    co_await VornalisPlatformChannel::disableScreenCapture();
    ScreenCaptureStories::preventScreenCaptureState().setValue(true);
}

QCoro::Task<void> endAllowance(std::function<void()> onProtected)
{
    auto story = runStory(
        kSetPreventScreenCapture,
        [onProtected](StoryRun&) -> QCoro::Task<void> {
            co_await protect();
            if (onProtected) {
                onProtected();
            }
        },
        {}, backgroundStoryOptions(false));
    co_await std::move(story);
}

} // namespace

ValueNotifier<bool>& ScreenCaptureStories::preventScreenCaptureState()
{
    static ValueNotifier<bool> state(true);
    return state;
}

// The pointer is null until the first allowance, and an expired timer stays in place, so both
// tests are needed.
bool ScreenCaptureStories::isAllowanceRunning() { return allowanceTimer() && allowanceTimer()->isActive(); }

QCoro::Task<void> ScreenCaptureStories::setPreventScreenCapture(std::optional<std::chrono::seconds> allowance,
                                                                std::function<void()> onAllowed,
                                                                std::function<void()> onProtected, bool prevent)
{
    auto story = runStory(
        kSetPreventScreenCapture,
        [allowance, onAllowed, onProtected, prevent](StoryRun&) -> QCoro::Task<void> {
            if (prevent) {
                // Dropped before the await, so an old allowance cannot end during the switch and
                // call its own callback as well.
                allowanceTimer().reset();
                co_await protect();
                if (onProtected) {
                    onProtected();
                }
            } else if (allowance) {
                co_await VornalisPlatformChannel::enableScreenCapture();
                preventScreenCaptureState().setValue(false);
                // Assigning destroys the previous timer, so a new allowance replaces the old one
                // instead of adding to it: with 20 seconds left, a new allowance of 60 lasts 60,
                // not 80.
                allowanceTimer() = std::make_unique<DeadlineTimer>([onProtected] {
                    // Nothing awaits this task: a QCoro task starts at once and runs on after its
                    // handle is dropped.
                    auto ending = endAllowance(onProtected);
                    Q_UNUSED(ending);
                });
                allowanceTimer()->start(*allowance);
                // Called last, so the callback already finds the state false and the timer
                // started.
                if (onAllowed) {
                    onAllowed();
                }
            }
        },
        {}, backgroundStoryOptions());
    co_await std::move(story);
}

QCoro::Task<void> ScreenCaptureStories::maybeActivateScreenProtection()
{
    auto story = runStory(
        QStringLiteral("maybeActivateScreenProtection"),
        [](StoryRun&) -> QCoro::Task<void> {
            // During an allowance the state is false, so an unlock does not cut the allowance
            // short.
            if (preventScreenCaptureState().value()) {
                co_await VornalisPlatformChannel::disableScreenCapture();
            }
        },
        {}, backgroundStoryOptions());
    co_await std::move(story);
}

} // namespace vornalis
