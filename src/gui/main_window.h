#pragma once
#include <QMainWindow>

namespace vornalis {

class RootView;

// The application's one window: the root view (screens, dialogs, loading overlay, toasts).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    RootView* rootView() const { return m_root; }
    // Replaces everything with the page of a failed start.
    void showStartError(QWidget* page);

private:
    RootView* m_root;
};

} // namespace vornalis
