/*
 * Turns the desktop's session-lock notice into locking the vaults. The installed actions sit in
 * one static slot shared by the whole process. A notice goes from the monitor's callback to
 * handleHostCall, which looks the actions up, and on to onPlatformSessionLock, which runs them in
 * order. Until actions are installed, a notice does nothing.
 */
#include "business_logic/platform_and_web_services/platform_facts/vornalis_platform_channel.h"

#include "business_logic/platform_and_web_services/platform_facts/session_lock_monitor.h"
#include "business_logic/platform_and_web_services/platform_facts/sleep_monitor.h"
#include "business_logic/services/error_reporter.h"

#include <QCoreApplication>
#include <memory>

namespace vornalis {

namespace {

std::optional<SessionLockActions>& installedActions()
{
    static std::optional<SessionLockActions> actions;
    return actions;
}

} // namespace

QCoro::Task<void> VornalisPlatformChannel::disableScreenCapture() { co_return; }

QCoro::Task<void> VornalisPlatformChannel::enableScreenCapture() { co_return; }

void VornalisPlatformChannel::addPlatformSessionLockListener(SessionLockActions actions)
{
    const bool first = !installedActions().has_value();
    // The monitor's callback looks the actions up at each notice, so a later call only has to
    // replace them.
    installedActions() = std::move(actions);
    if (!first || !QCoreApplication::instance()) {
        return;
    }
    // Waking from sleep is the other moment when timed locks must be looked at.
    SleepMonitor::installForApplication();
    // Lives as long as the application.
    new SessionLockMonitor(
        QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
        [] {
            // A QCoro task starts at once and runs on after its handle is dropped, so the callback
            // does not wait for it.
            auto task = handleHostCall(QStringLiteral("platformSessionLock"));
            Q_UNUSED(task);
        },
        std::nullopt, QCoreApplication::instance());
}

QCoro::Task<void> VornalisPlatformChannel::handleHostCall(QString method)
{
    if (method != u"platformSessionLock" || !installedActions()) {
        co_return;
    }
    // The handler takes its own copy, so actions replaced while it is suspended do not change a
    // run under way.
    co_await onPlatformSessionLock(*installedActions());
}

QCoro::Task<void> VornalisPlatformChannel::onPlatformSessionLock(SessionLockActions actions)
{
    std::exception_ptr failure;
    try {
        const std::optional<int> index = actions.currentVaultIndex ? actions.currentVaultIndex() : std::nullopt;
        if (!index) {
            co_return;
        }
        const bool shouldLock = co_await actions.shouldAutolockWithSession(*index);
        if (!shouldLock) {
            co_return;
        }
        co_await actions.lockAll();
        // Reached only after lockAll has succeeded; if it throws, the navigation stays where it
        // is.
        if (actions.popToRoot) {
            actions.popToRoot();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, QStringLiteral("VornalisPlatformChannel.addPlatformSessionLockListener"));
    }
}

} // namespace vornalis
