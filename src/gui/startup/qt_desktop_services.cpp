#include "gui/startup/qt_desktop_services.h"

#include "gui/startup/qt_file_dialogs.h"

#include <QDesktopServices>

namespace vornalis {

namespace {

// The desktop opens an address by running a program with it as one argument, and Linux refuses an
// argument of 32 pages or more: such an address would open nothing.
constexpr qsizetype kMaxLaunchArgument = 32 * 4096 - 1;

} // namespace

bool QtUrlLauncher::openUrl(const QUrl& url)
{
    if (url.toEncoded().size() >= kMaxLaunchArgument) {
        return false;
    }
    return QDesktopServices::openUrl(url);
}

void QtAppWindow::show()
{
    if (!m_window) {
        return;
    }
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
