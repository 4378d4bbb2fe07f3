#pragma once
// Whether the application window is visible to the user, kept from the window's own events: a
// minimised or closed (hidden to the tray) window is not visible, a focused one is. The window
// itself lives in the GUI, which feeds its events here; business logic never sees a widget.
#include "business_logic/services/helpers/value_notifier.h"

#include <QCoroTask>

#include <functional>

namespace vornalis {

// False until the listener starts.
ValueNotifier<bool>& isAppVisibleNotifier();

class AppVisibilityListener {
public:
    // The window-manager side, installed by the GUI once its window exists.
    struct Window {
        // Asked once at start; the answer is read on the next turn of the event loop.
        std::function<bool()> isMinimized;
        std::function<void()> hide;
        std::function<void()> show;
    };

    // Visible now; then, once the window manager answers, not visible when the window starts
    // minimised.
    void start(Window window);

    // The only window events that change visibility.
    void onWindowMinimize();
    void onWindowClose();
    void onWindowFocus();

    // Hides the window, then shows it again (after a biometric prompt, so that the window's text
    // fields accept typing again). Does nothing before start.
    QCoro::Task<void> hideThenShow();

private:
    Window m_window;
};

// The process's listener.
AppVisibilityListener& appVisibilityListener();

// Hides and shows the window again once a biometric prompt closed.
QCoro::Task<void> hackFixWindowsTextInputWritabilityAfterWindowsHello();

} // namespace vornalis
