#pragma once
// The desktop facilities on Qt: the browser through QDesktopServices, and the main window.
#include "vornalis_core/platform_interface/desktop_services.h"

#include <QPointer>
#include <QWidget>

namespace vornalis {

class QtUrlLauncher final : public UrlLauncher {
public:
    bool openUrl(const QUrl& url) override;
};

class QtAppWindow final : public AppWindow {
public:
    explicit QtAppWindow(QWidget* window) : m_window(window) {}
    void show() override;
    void focus() override;

private:
    QPointer<QWidget> m_window;
};

// Installs them and the file dialogs for the running application and its main window (start-up).
void installQtDesktopServices(QWidget* mainWindow);

} // namespace vornalis
