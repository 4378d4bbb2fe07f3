#include "business_logic/business_state/app_state/app_visibility.h"

#include <QCoroTimer>
#include <QTimer>

#include <chrono>

namespace vornalis {

ValueNotifier<bool>& isAppVisibleNotifier()
{
    static ValueNotifier<bool> value{false};
    return value;
}

void AppVisibilityListener::start(Window window)
{
    m_window = std::move(window);
    isAppVisibleNotifier().setValue(true);
    if (m_window.isMinimized) {
        // The window manager answers later: until then the window counts as visible.
        QTimer::singleShot(0,
                           [isMinimized = m_window.isMinimized] { isAppVisibleNotifier().setValue(!isMinimized()); });
    }
}

void AppVisibilityListener::onWindowMinimize() { isAppVisibleNotifier().setValue(false); }

void AppVisibilityListener::onWindowClose() { isAppVisibleNotifier().setValue(false); }

void AppVisibilityListener::onWindowFocus() { isAppVisibleNotifier().setValue(true); }

QCoro::Task<void> AppVisibilityListener::hideThenShow()
{
    const Window window = m_window;
    if (!window.hide || !window.show) {
        co_return;
    }
    window.hide();
    // One turn of the event loop between the two, as the window manager handles each in turn.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    window.show();
}

AppVisibilityListener& appVisibilityListener()
{
    static AppVisibilityListener listener;
    return listener;
}

QCoro::Task<void> hackFixWindowsTextInputWritabilityAfterWindowsHello()
{
    co_await appVisibilityListener().hideThenShow();
}

} // namespace vornalis
