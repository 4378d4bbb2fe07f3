#pragma once
// What the kit's widgets ask of the window they are shown in, without knowing it: the toasts, the
// back action, and the screen a widget lies on. The window (shell/root_view.h) installs its own
// when it is made; a widget shown without a window (tested alone) finds none, and then nothing
// shows and nothing goes back.
#include "gui/kit/notifications.h"

#include <memory>

class QWidget;

namespace vornalis {

class WindowServices {
public:
    virtual ~WindowServices() = default;

    virtual void showToast(const QString& text, NotificationType type) = 0;
    // The toast goes with the screen `offeredBy` lies on.
    virtual void showToastWithAction(const QString& text, NotificationType type, const QString& actionLabel,
                                     std::function<void()> action, QWidget* offeredBy) = 0;
    virtual void showToasts(const QList<QPair<QString, NotificationType>>& toasts) = 0;
    virtual void clearToasts() = 0;
    // The system back action (the app bar's arrow, Alt+Left).
    virtual void back() = 0;
    // The screen `widget` lies on (itself when it is one), or none.
    virtual QWidget* screenOf(QWidget* widget) const = 0;
};

// The installed services, or none.
WindowServices* windowServices();
// Replaces the installed services; nullptr removes them.
void installWindowServices(std::shared_ptr<WindowServices> services);

} // namespace vornalis
