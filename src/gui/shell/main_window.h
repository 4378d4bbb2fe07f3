#pragma once
#include <QCoroTask>
#include <QMainWindow>

class QTimer;

namespace vornalis {

class RootView;
class SystemTrayService;

// The application's one window: the root view (screens, dialogs, loading overlay, toasts). It
// reopens where it was closed (its size and place are stored shortly after each change and when
// it closes). Its close button hides it in the tray, or minimises it where the desktop has no
// tray, so that it always stays reachable; changes that only memory keeps are sent first, or the
// user is asked before the automatic lock may lose them. The program ends through "Quit" (the
// tray's menu, or Ctrl+Q from any screen), which first writes the queued changes and locks the
// vaults.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    RootView* rootView() const { return m_root; }
    // Replaces everything with the page of a failed start.
    void showStartError(QWidget* page);

    // Creates the tray icon (when the desktop has a tray); from then on closing hides the window.
    void useSystemTray();
    SystemTrayService* tray() const { return m_tray; }
    // Ends the program: stores the window's place, writes the queued changes and locks the vaults
    // (bounded in time), then ends the desktop session's event loop. A second request while
    // quitting does nothing.
    QCoro::Task<void> quit();
    bool isQuitting() const { return m_quitting; }

    // Takes the stored size and place (before the window shows).
    QCoro::Task<void> restorePlacement();
    // Stores the current size and place now.
    QCoro::Task<void> storePlacement();

    // How long the window waits after a move or resize before storing its place.
    static constexpr int kStoreDelayMs = 500;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void placementChanged();
    // What the close button does once the window may go: to the tray, or to the task bar.
    QCoro::Task<void> putAway();

    RootView* m_root;
    QTimer* m_storeDelay;
    bool m_placementRestored = false;
    SystemTrayService* m_tray = nullptr;
    bool m_quitting = false;
    bool m_closing = false;
};

} // namespace vornalis
