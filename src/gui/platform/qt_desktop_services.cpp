/*
 * Implements the application's link, window and file-dialog services with Qt, and installs them at
 * the end, two of them bound to the main window.
 */
#include "gui/platform/qt_desktop_services.h"

#include "gui/platform/qt_file_dialogs.h"

#include <QDesktopServices>

namespace vornalis {

bool QtUrlLauncher::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

void QtAppWindow::show()
{
    if (!m_window) {
        return;
    }
    // Clears the minimized flag alone, so a maximized window comes back maximized.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
}

void QtAppWindow::focus()
{
    if (!m_window) {
        return;
    }
    m_window->raise();
    m_window->activateWindow();
}

void installQtDesktopServices(QWidget* mainWindow)
{
    UrlLauncher::install(std::make_shared<QtUrlLauncher>());
    AppWindow::install(std::make_shared<QtAppWindow>(mainWindow));
    FileDialogs::install(std::make_shared<QtFileDialogs>(mainWindow));
}

} // namespace vornalis
