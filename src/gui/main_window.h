#pragma once
#include <QCoroTask>
#include <QCoreApplication>
#include <QMainWindow>

#include <functional>

class QTimer;

namespace vornalis {

class RootView;

// The application's one window: the root view (screens, dialogs, loading overlay, toasts). It
// reopens where it was closed (its size and place are stored shortly after each change and when
// it closes), and Ctrl+Q ends the program from any screen.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    RootView* rootView() const { return m_root; }
    // Replaces everything with the page of a failed start.
    void showStartError(QWidget* page);

    // Takes the stored size and place (before the window shows).
    QCoro::Task<void> restorePlacement();
    // Stores the current size and place now.
    QCoro::Task<void> storePlacement();

    // How long the window waits after a move or resize before storing its place.
    static constexpr int kStoreDelayMs = 500;
    // What Ctrl+Q calls once the place is stored: ends the event loop (tests put a recorder here).
    static inline std::function<void()> quitApplication = [] { QCoreApplication::quit(); };

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void placementChanged();

    RootView* m_root;
    QTimer* m_storeDelay;
    bool m_placementRestored = false;
};

} // namespace vornalis
