/*
 * Watches for two moments, a change of the focused window and the hiding of a pop-up, and after
 * either one compares what the desktop focuses with what Qt holds active. Where the two disagree
 * about the followed window, Qt is told to activate it.
 */
#include "gui/shell/window_activation.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace vornalis {

namespace {

class DesktopActivationFollower final : public QObject {
public:
    // The window is the parent, so the follower is destroyed with it and needs no other owner.
    explicit DesktopActivationFollower(QWidget* window) : QObject(window), m_window(window)
    {
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { followSoon(); });
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->windowType() == Qt::Popup) {
            followSoon();
        }
        // The filter sits on the whole application and only observes: true would swallow the
        // event.
        return false;
    }

private:
    // On a later turn: the pop-up that hides is still Qt's open pop-up until it has hidden.
    void followSoon()
    {
        QTimer::singleShot(0, this, [this] { follow(); });
    }
    void follow()
    {
        if (!m_window || QApplication::activePopupWidget() || QApplication::activeWindow() == m_window) {
            return;
        }
        // Activates only when the desktop's focus is already here, so another window is never
        // robbed of it.
        const QWindow* focused = QGuiApplication::focusWindow();
        if (focused && focused == m_window->windowHandle()) {
            QApplication::setActiveWindow(m_window);
        }
    }

    QPointer<QWidget> m_window;
};

} // namespace

void followDesktopActivation(QWidget* window) { new DesktopActivationFollower(window); }

} // namespace vornalis
