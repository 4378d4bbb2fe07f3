/*
 * Ties a tray icon to the window. The constructor asks the desktop session once whether a tray
 * exists; if so, it builds the icon and menu and records the icon in a static pointer, which
 * shownIcon() reads without needing the service object.
 */
#include "gui/shell/system_tray.h"

#include "business_logic/services/error_reporter.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/desktop_session.h"
#include "gui/theme/theme.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace vornalis {

namespace {

QPointer<QSystemTrayIcon>& trayIconShownNow()
{
    // A QPointer turns null by itself when the icon is deleted, so shownIcon() then answers none
    // instead of a dangling pointer.
    static QPointer<QSystemTrayIcon> icon;
    return icon;
}

} // namespace

SystemTrayService::SystemTrayService(QWidget* window, std::function<void()> quit) : QObject(window), m_window(window)
{
    if (!desktopSession().hasSystemTray()) {
        addLog(QStringLiteral("No system tray: closing the window minimises it"));
        return;
    }
    m_icon = new QSystemTrayIcon(Theme::glyphIcon(Icon::lock, Theme::blue()), this);
    m_icon->setToolTip(l10n().window_title());
    // The window owns the menu, since setContextMenu() does not take ownership.
    m_menu = new QMenu(window);
    QAction* quitAction = m_menu->addAction(l10n().tray_quit());
    connect(quitAction, &QAction::triggered, this, [quit] { quit(); });
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            showWindow();
        }
    });
    m_icon->show();
    trayIconShownNow() = m_icon;
}

SystemTrayService::~SystemTrayService()
{
    if (m_icon) {
        m_icon->hide();
    }
}

QSystemTrayIcon* SystemTrayService::shownIcon() { return trayIconShownNow(); }

void SystemTrayService::showWindow()
{
    if (!m_window) {
        return;
    }
    // Clears only the minimised bit, so a maximised window comes back maximised.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace vornalis
