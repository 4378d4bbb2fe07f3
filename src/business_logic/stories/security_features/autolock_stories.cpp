/*
 * Keeps the open vault's two automatic-lock settings in step between the stored preferences and
 * two process-wide observable values. The init stories read a setting for the current vault and
 * then publish it; the set stories store first and publish afterwards. A step that throws ends its
 * story body before the publish, so listeners hear only of values that were read or stored.
 * AutolockWithTimer listens to the delay, so a publish here can restart a running countdown.
 */
#include "business_logic/stories/security_features/autolock_stories.h"

#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "business_logic/stories/security_features/current_vault_index.h"
#include "business_logic/stories/story_frame.h"

#include <algorithm>
#include <limits>

namespace vornalis {

namespace {

// A stored delay that an int cannot hold (a hand-edited settings file) is clamped.
int toDelay(std::int64_t seconds) { return int(std::clamp<std::int64_t>(seconds, 0, std::numeric_limits<int>::max())); }

} // namespace

ValueNotifier<int>& autolockDelayNotifier()
{
    // Built on the first call and shared by every later one, so listeners and stories reach the
    // same object.
    static ValueNotifier<int> notifier(static_cast<int>(LockDelayPersistor::kDefaultDelayInSeconds));
    return notifier;
}

ValueNotifier<bool>& shouldAutolockWithSessionState()
{
    static ValueNotifier<bool> state(false);
    return state;
}

QCoro::Task<void> storyInitAutolockDelay()
{
    auto story = runStory(
        QStringLiteral("storyInitAutolockDelay"),
        [](StoryRun&) -> QCoro::Task<void> {
            // No vault is not a failure here: the body ends without a read and the notifier keeps
            // its value.
            if (const auto vault = appStateServices().currentVault()) {
                const std::int64_t seconds = co_await LockDelayPersistor::getAutolockDelayInSeconds(vault->index);
                // The clamp keeps the cast to int in range: a stored -5 becomes 0 and 3000000000
                // becomes 2147483647.
                autolockDelayNotifier().setValue(toDelay(seconds));
            }
        },
        {}, backgroundStoryOptions());
    co_await std::move(story);
}

QCoro::Task<void> storySetAutolockDelay(std::optional<int> delayInSeconds)
{
    auto story = runStory(
        QStringLiteral("storySetAutolockDelay"),
        [delayInSeconds](StoryRun&) -> QCoro::Task<void> {
            if (!delayInSeconds) {
                co_return;
            }
            // Throws without a vault, before anything is written. The index is taken before the
            // await, so the write goes to the vault that was open at this point.
            const std::int64_t index = requireCurrentVaultIndex();
            co_await LockDelayPersistor::setAutolockDelayInSeconds(index, *delayInSeconds);
            autolockDelayNotifier().setValue(*delayInSeconds);
        },
        {}, backgroundStoryOptions());
    co_await std::move(story);
}

QCoro::Task<void> storyInitShouldAutolockWithSession()
{
    auto story = runStory(
        QStringLiteral("storyInitShouldAutolockWithSession"),
        [](StoryRun&) -> QCoro::Task<void> {
            // Unlike the init story of the delay, this one throws when no vault is open.
            const std::int64_t index = requireCurrentVaultIndex();
            const bool value = co_await LockWithSessionPersistor::getShouldAutolockWithSession(index);
            shouldAutolockWithSessionState().setValue(value);
        },
        {}, backgroundStoryOptions());
    co_await std::move(story);
}

QCoro::Task<void> storySetShouldAutolockWithSession(bool value)
{
    auto story = runStory(
        QStringLiteral("storySetShouldAutolockWithSession"),
        [value](StoryRun&) -> QCoro::Task<void> {
            const std::int64_t index = requireCurrentVaultIndex();
            co_await LockWithSessionPersistor::setShouldAutolockWithSession(index, value);
            shouldAutolockWithSessionState().setValue(value);
        },
        {}, backgroundStoryOptions());
    co_await std::move(story);
}

} // namespace vornalis
