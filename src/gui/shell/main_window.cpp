#include "gui/shell/main_window.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/stories/session/session_stories.h"
#include "business_logic/stories/startup/app_quit.h"
#include "gui/kit/focus.h"
#include "gui/kit/notifications.h"
#include "gui/kit/shortcuts.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/desktop_session.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/root_view.h"
#include "gui/shell/system_tray.h"
#include "gui/shell/window_activation.h"
#include "gui/shell/window_placement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

namespace vornalis {

namespace {

constexpr QSize kSmallestWindow(640, 480);

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), m_root(new RootView(this))
{
    // A Linux build is not a store build and its title carries no installation kind.
    setWindowTitle(l10n().window_title());
    setCentralWidget(m_root);
    resize(1000, 720);
    m_storeDelay = new QTimer(this);
    m_storeDelay->setSingleShot(true);
    m_storeDelay->setInterval(kStoreDelayMs);
    connect(m_storeDelay, &QTimer::timeout, this, [this] { storePlacement(); });
    // As the tray's "Quit".
    auto* quitShortcut = new QShortcut(shortcuts::quit(), this);
    quitShortcut->setContext(Qt::WindowShortcut);
    connect(quitShortcut, &QShortcut::activated, this, [this] { quit(); });
    // A window made without the start-up (a tool, a test) still has a desktop to ask about its
    // tray and to end.
    installRunningDesktopSessionUnlessInstalled();
    followDesktopActivation(this);
}

void MainWindow::useSystemTray()
{
    if (!m_tray) {
        m_tray = new SystemTrayService(this, [this] { quit(); });
    }
}

QCoro::Task<void> MainWindow::quit()
{
    if (m_quitting) {
        co_return;
    }
    m_quitting = true;
    const QPointer<MainWindow> self(this);
    // Changes of an organisation vault that only memory keeps are sent first, or lost only once the
    // user said so; the focus is on keeping the application open, which loses nothing.
    const bool mayQuit =
        co_await storyPrepareLockAllWithUnsentChanges(confirmQuitLosingUnsentChanges, VornalisNotifications::failure);
    if (!self) {
        co_return;
    }
    if (!mayQuit) {
        m_quitting = false;
        co_return;
    }
    co_await storePlacement();
    if (!self) {
        co_return;
    }
    co_await AppQuit::prepareToQuit();
    desktopSession().endEventLoop();
}

void MainWindow::showStartError(QWidget* page)
{
    m_root = nullptr;
    setCentralWidget(page);
    // The root view that had the keyboard is gone with the screens: the page takes it, shown at
    // once (the window would show it only later, and a hidden control takes the keyboard nowhere).
    page->show();
    if (!focusFirstIn(page)) {
        page->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<void> MainWindow::restorePlacement()
{
    const QPointer<MainWindow> self(this);
    auto loading = loadWindowPlacement();
    const std::optional<WindowPlacement> placement = co_await std::move(loading);
    if (!self) {
        co_return;
    }
    if (placement) {
        QList<QRect> screens;
        for (const QScreen* screen : QGuiApplication::screens()) {
            screens.append(screen->availableGeometry());
        }
        // The window itself where it was: the window manager draws the frame around it again.
        setGeometry(restoredGeometry(placement->geometry, screens, expectedWindowFrame(), kSmallestWindow));
        if (placement->maximized) {
            setWindowState(windowState() | Qt::WindowMaximized);
        }
    } else {
        // The first window is centred on its screen, frame included, and no larger than it: a
        // small screen would otherwise cut off its edges, menus and buttons included. Before the
        // window is shown, move() places the frame's corner, whatever the frame turns out to be,
        // so the title bar is on the screen even if the frame is not the one expected.
        const QMargins expected = expectedWindowFrame();
        const QRect frame = firstWindowFrame(screen()->availableGeometry(), size(), expected, kSmallestWindow);
        resize(frame.size().shrunkBy(expected));
        move(frame.topLeft());
    }
    m_placementRestored = true;
}

QCoro::Task<void> MainWindow::storePlacement()
{
    m_storeDelay->stop();
    WindowPlacement placement;
    placement.maximized = isMaximized();
    placement.geometry = placement.maximized ? normalGeometry() : geometry();
    if (!placement.geometry.isValid()) {
        co_return;
    }
    co_await saveWindowPlacement(placement);
}

void MainWindow::placementChanged()
{
    // Only once the stored place was read: the default size must not overwrite it first.
    if (m_placementRestored && isVisible()) {
        m_storeDelay->start();
    }
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    placementChanged();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    placementChanged();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        placementChanged();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The application asks every window to close before it ends, and a refusal would cancel the
    // quit: once the vaults are written and locked, the window lets itself close.
    if (m_quitting) {
        event->accept();
        return;
    }
    if (m_placementRestored) {
        storePlacement();
    }
    // The program goes on: the window waits in the tray or, without tray, on the task bar. A
    // failed start has nothing to keep.
    event->ignore();
    if (m_root == nullptr) {
        quit();
    } else {
        putAway();
    }
}

QCoro::Task<void> MainWindow::putAway()
{
    if (m_closing) {
        co_return;
    }
    // The automatic lock that follows would lose changes that only memory keeps: they are sent
    // first, or lost only once the user said so.
    if (!vaultsWithChangesLostAtLock().value().isEmpty()) {
        m_closing = true;
        const QPointer<MainWindow> self(this);
        const bool mayClose = co_await storyPrepareLockAllWithUnsentChanges(confirmCloseLosingUnsentChanges,
                                                                            VornalisNotifications::failure);
        if (!self) {
            co_return;
        }
        m_closing = false;
        if (!mayClose || m_quitting) {
            co_return;
        }
    }
    // A hidden window without tray could never be shown again.
    if (m_tray && m_tray->hasTray()) {
        hide();
    } else {
        showMinimized();
    }
}

} // namespace vornalis
