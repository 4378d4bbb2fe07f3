/*
 * Subscribes to the login manager's sleep signal and runs a callback once a sleep has ended; the
 * application-wide instance uses that callback to have overdue timers checked.
 */
#include "business_logic/platform_and_web_services/platform_facts/sleep_monitor.h"

#include "business_logic/services/helpers/deadline_timer.h"

#include <QCoreApplication>

namespace vornalis {

SleepMonitor::SleepMonitor(QDBusConnection systemBus, std::function<void()> onResume, QObject* parent)
    : QObject(parent), m_onResume(std::move(onResume))
{
    if (systemBus.isConnected()) {
        m_listens =
            systemBus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                              SLOT(onPrepareForSleep(bool)));
    }
}

void SleepMonitor::installForApplication()
{
    static bool installed = false;
    // Without an application object the flag stays false, so a later call can still install the
    // monitor.
    if (installed || !QCoreApplication::instance()) {
        return;
    }
    installed = true;
    // Lives as long as the application.
    new SleepMonitor(
        QDBusConnection::systemBus(), [] { DeadlineTimer::checkAllDeadlines(); }, QCoreApplication::instance());
}

void SleepMonitor::onPrepareForSleep(bool goingToSleep)
{
    // The signal also comes with true, before the sleep; calling an empty std::function would
    // throw.
    if (!goingToSleep && m_onResume) {
        m_onResume();
    }
}

} // namespace vornalis
