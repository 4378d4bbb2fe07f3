/*
 * Forwards each request for a toast to the window registered at the moment of the call. The
 * requests go through one helper, so the check for a missing window stands in one place. Nothing
 * is queued for a window that comes later.
 */
#include "gui/kit/notifications.h"

#include "gui/kit/window_services.h"
#include "gui/l10n/exception_messages.h"

namespace vornalis {

namespace {

// Hands the toasts to the window, when there is one.
template <typename Show>
void toWindowToasts(Show show)
{
    // `show` runs before this returns, which is why the callers' lambdas can capture their
    // arguments by reference.
    if (WindowServices* window = windowServices()) {
        show(*window);
    }
}

} // namespace

void VornalisNotifications::error(const QString& text)
{
    toWindowToasts([&](WindowServices& window) { window.showToast(text, NotificationType::error); });
}

// The sentence is made first, window or not, then takes the path of a plain error.
void VornalisNotifications::failure(std::exception_ptr failure) { error(errorSentence(failure)); }

void VornalisNotifications::success(const QString& text)
{
    toWindowToasts([&](WindowServices& window) { window.showToast(text, NotificationType::success); });
}

void VornalisNotifications::info(const QString& text)
{
    toWindowToasts([&](WindowServices& window) { window.showToast(text, NotificationType::info); });
}

void VornalisNotifications::withAction(const QString& text, NotificationType type, const QString& actionLabel,
                                       std::function<void()> action, QWidget* offeredBy)
{
    toWindowToasts([&](WindowServices& window) {
        // Moving the action out is fine because the helper calls this lambda at most once.
        window.showToastWithAction(text, type, actionLabel, std::move(action), offeredBy);
    });
}

void VornalisNotifications::multiple(const QList<QPair<QString, NotificationType>>& toasts)
{
    toWindowToasts([&](WindowServices& window) { window.showToasts(toasts); });
}

void VornalisNotifications::clear()
{
    toWindowToasts([](WindowServices& window) { window.clearToasts(); });
}

} // namespace vornalis
