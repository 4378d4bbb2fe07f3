#pragma once
// The content of the window: the screens (navigator) and, above them in this order, the in-window
// dialogs and bottom sheets, the loading overlay and the toasts. While a dialog is open nothing
// behind it takes a click or the keyboard focus; while the loading overlay shows, nothing at all
// does. Alt+Left is the back action and Escape its gentle twin: both dismiss the top dialog, else
// ask the top screen to leave; a screen may let Escape do nothing (the vault screen, which the back
// action locks). The window-wide shortcuts are here too: Ctrl+L locks the open vault (see
// Screen::onLockShortcut).
#include "gui/shell/in_window_dialog.h"
#include "gui/shell/navigator.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace vornalis {

class DialogLayer;
class LoadingOverlay;
class SocketServerBanner;
class ToastLayer;

class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(QWidget* parent = nullptr);
    ~RootView() override;

    // The window's root view, or none (stories run without screens in tests).
    static RootView* instance();

    Navigator* navigator() const { return m_navigator; }
    ToastLayer* toasts() const { return m_toasts; }
    LoadingOverlay* loadingOverlay() const { return m_loader; }
    SocketServerBanner* socketServerBanner() const { return m_socketBanner; }

    // Opens the dialog above the screens and answers what it closes with.
    QCoro::Task<std::optional<QVariant>> showDialog(InWindowDialog* dialog);
    InWindowDialog* topDialog() const;
    bool isLoaderShown() const;

    // Alt+Left and the app bar's back arrow.
    void systemBack();
    // Escape: as the back action, except where the top screen lets Escape do nothing.
    void escape();
    // Ctrl+L: the screens are asked from the top down; the first that locks answers true.
    void lockShortcut();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void back(Navigator::BackKey key);
    // The control that has the keyboard, or gets it back once the loading overlay goes.
    QWidget* keyboardPlace() const;
    // `returnTo`, when given, is where the keyboard goes back to (a dialog closes).
    void updateInputBlocking(std::optional<QPointer<QWidget>> returnTo = std::nullopt);
    void layoutOverlays();

    QWidget* m_screens;
    Navigator* m_navigator;
    DialogLayer* m_dialogs;
    LoadingOverlay* m_loader;
    ToastLayer* m_toasts;
    SocketServerBanner* m_socketBanner;
    QPointer<QWidget> m_focusBeforeBlocking;
    // The control of the screens the user last gave the focus to; a control disabled while it has
    // the focus (Save, as a form starts saving) stays it, though Qt moves the focus on meanwhile.
    QPointer<QWidget> m_userFocus;
};

// The window's navigator, or none (stories run without screens in tests). A screen uses its own
// (Screen::navigator()), which is none once it has left the stack.
Navigator* windowNavigator();

// Shows the screen on the window's navigator and answers what it finishes with; without a window
// the screen is dropped at once and the answer is nothing. Before the window's first screen shows
// (a link that started the program), the screen waits for it and goes above it.
Completion<QVariant> navigateTo(std::unique_ptr<Screen> screen);

// Resumes once the navigator shows a screen (at once when it does), on a later turn of the event
// loop when it had to wait: outside the push that showed the first screen.
QCoro::Task<void> untilTheFirstScreen(QPointer<Navigator> navigator);

// Opens the dialog on the window's root view and answers what it closes with; without a window the
// dialog is dropped and the answer is nothing.
QCoro::Task<std::optional<QVariant>> showInWindow(InWindowDialog* dialog);

} // namespace vornalis
