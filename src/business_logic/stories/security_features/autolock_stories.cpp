#include "business_logic/stories/security_features/autolock_stories.h"

#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/stories/security_features/current_vault_index.h"

#include <algorithm>
#include <limits>

namespace vornalis {

namespace {

// A stored delay that an int cannot hold (a hand-edited settings file) is clamped.
int toDelay(std::int64_t seconds)
{
    return int(std::clamp<std::int64_t>(seconds, 0, std::numeric_limits<int>::max()));
}

} // namespace

ValueNotifier<int>& autolockDelayNotifier()
{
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
    const QString name = QStringLiteral("storyInitAutolockDelay");
    addLog(name);
    std::exception_ptr failure;
    try {
        if (const auto vault = appStateServices().currentVault()) {
            const std::int64_t seconds = co_await LockDelayPersistor::getAutolockDelayInSeconds(vault->index);
            autolockDelayNotifier().setValue(toDelay(seconds));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, name);
    }
}

QCoro::Task<void> storySetAutolockDelay(std::optional<int> delayInSeconds)
{
    const QString name = QStringLiteral("storySetAutolockDelay");
    addLog(name);
    if (!delayInSeconds) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        const std::int64_t index = requireCurrentVaultIndex();
        co_await LockDelayPersistor::setAutolockDelayInSeconds(index, *delayInSeconds);
        autolockDelayNotifier().setValue(*delayInSeconds);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, name);
    }
}

QCoro::Task<void> storyInitShouldAutolockWithSession()
{
    const QString name = QStringLiteral("storyInitShouldAutolockWithSession");
    addLog(name);
    std::exception_ptr failure;
    try {
        const std::int64_t index = requireCurrentVaultIndex();
        const bool value = co_await LockWithSessionPersistor::getShouldAutolockWithSession(index);
        shouldAutolockWithSessionState().setValue(value);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, name);
    }
}

QCoro::Task<void> storySetShouldAutolockWithSession(bool value)
{
    const QString name = QStringLiteral("storySetShouldAutolockWithSession");
    addLog(name);
    std::exception_ptr failure;
    try {
        const std::int64_t index = requireCurrentVaultIndex();
        co_await LockWithSessionPersistor::setShouldAutolockWithSession(index, value);
        shouldAutolockWithSessionState().setValue(value);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, name);
    }
}

} // namespace vornalis
