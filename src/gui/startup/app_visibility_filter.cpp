#include "gui/startup/app_visibility_filter.h"

#include "business_logic/business_state/app_state/app_visibility.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace vornalis {

AppVisibilityFilter::AppVisibilityFilter(QWidget* window) : QObject(window) {}

void AppVisibilityFilter::install(QWidget* window)
{
    window->installEventFilter(new AppVisibilityFilter(window));
    const QPointer<QWidget> guarded(window);
    AppVisibilityListener::Window hooks;
    hooks.isMinimized = [guarded] { return guarded && guarded->isMinimized(); };
    hooks.hide = [guarded] {
        if (guarded) {
            guarded->hide();
        }
    };
    hooks.show = [guarded] {
        if (guarded) {
            guarded->show();
            guarded->raise();
            guarded->activateWindow();
        }
    };
    appVisibilityListener().start(std::move(hooks));
}

bool AppVisibilityFilter::eventFilter(QObject* watched, QEvent* event)
{
    auto* window = qobject_cast<QWidget*>(watched);
    if (window) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
            if (window->isMinimized()) {
                appVisibilityListener().onWindowMinimize();
            }
            break;
        case QEvent::Hide:
            // Closed to the tray: the window hides itself once the close went through (a close may
            // first ask, and be refused). A hide of the desktop's own (the window minimised, or
            // on another workspace) is no closing.
            if (!event->spontaneous()) {
                appVisibilityListener().onWindowClose();
            }
            break;
        case QEvent::WindowActivate:
            appVisibilityListener().onWindowFocus();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vornalis
