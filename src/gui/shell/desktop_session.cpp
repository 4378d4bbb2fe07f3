#include "gui/shell/desktop_session.h"

#include "business_logic/services/service_locator.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>

namespace vornalis {

bool QtDesktopSession::hasSystemTray() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtDesktopSession::endEventLoop() { QCoreApplication::quit(); }

DesktopSession& desktopSession() { return ServiceLocator::instance().get<DesktopSession>(); }
void installDesktopSession(std::shared_ptr<DesktopSession> session)
{
    ServiceLocator::instance().install<DesktopSession>(std::move(session));
}

void installRunningDesktopSessionUnlessInstalled()
{
    if (!ServiceLocator::instance().find<DesktopSession>()) {
        installDesktopSession(std::make_shared<QtDesktopSession>());
    }
}

} // namespace vornalis
