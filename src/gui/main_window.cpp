#include "gui/main_window.h"

#include "gui/l10n/l10n.h"
#include "gui/services/root_view.h"

namespace vornalis {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), m_root(new RootView(this))
{
    // A Linux build is not a store build and its title carries no installation kind.
    setWindowTitle(l10n().window_title());
    setCentralWidget(m_root);
    resize(1000, 720);
}

void MainWindow::showStartError(QWidget* page)
{
    m_root = nullptr;
    setCentralWidget(page);
}

} // namespace vornalis
