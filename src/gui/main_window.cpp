#include "gui/main_window.h"

namespace vornalis {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Vornalis"));
    resize(1100, 720);
}

} // namespace vornalis
