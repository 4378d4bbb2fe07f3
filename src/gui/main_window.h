#pragma once
#include <QMainWindow>

namespace vornalis {

// The application's one window. Screens are pushed into it by type.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace vornalis
