/*
 * Connects the program to the running desktop and keeps the session in use in the service locator.
 * A notification goes to the tray icon if one is shown, else as a D-Bus message; with neither, it
 * ends as a line in the log. Callers get no result, so a failed notification never stops them.
 */
#include "gui/shell/desktop_session.h"

#include "business_logic/services/error_reporter.h"
#include "business_logic/services/service_locator.h"
#include "gui/shell/system_tray.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace vornalis {

QtDesktopSession::QtDesktopSession(QDBusConnection bus) : m_bus(std::move(bus)) {}

bool QtDesktopSession::hasSystemTray() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtDesktopSession::endEventLoop() { QCoreApplication::quit(); }

void QtDesktopSession::showNotification(const QString& title, const QString& message)
{
    if (QSystemTrayIcon* icon = SystemTrayService::shownIcon()) {
        icon->showMessage(title, message, QSystemTrayIcon::Warning);
        return;
    }
    if (!m_bus.isConnected()) {
        addLog(QStringLiteral("No desktop notification: no session bus"));
        return;
    }
    // The casts matter as much as the order, since D-Bus checks the types of the arguments:
    // `uint(0)` replaces no earlier notification and `int(-1)` leaves the duration to the service.
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The body may be read as markup by the notification service: the text stays text.
    notify << QCoreApplication::applicationName() << uint(0) << QString() << title << message.toHtmlEscaped()
           << QStringList() << QVariantMap() << int(-1);
    // The call does not wait for the service, so the window never blocks on it. The application
    // owns the watcher until the reply comes, then the watcher deletes itself.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(notify), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher* answered) {
        const QDBusPendingReply<uint> reply = *answered;
        if (reply.isError()) {
            addLog(QStringLiteral("No desktop notification: ") + reply.error().name());
        }
        answered->deleteLater();
    });
}

DesktopSession& desktopSession() { return ServiceLocator::instance().get<DesktopSession>(); }
void installDesktopSession(std::shared_ptr<DesktopSession> session)
{
    ServiceLocator::instance().install<DesktopSession>(std::move(session));
}

void installRunningDesktopSessionUnlessInstalled()
{
    // Asks with `find`, because `desktopSession()` throws while nothing is installed.
    if (!ServiceLocator::instance().find<DesktopSession>()) {
        installDesktopSession(std::make_shared<QtDesktopSession>());
    }
}

} // namespace vornalis
