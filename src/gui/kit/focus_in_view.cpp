#include "gui/kit/focus_in_view.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace vornalis {

namespace focus_in_view {

// The room kept around the focused control: a field's label above it, a bit of what follows.
constexpr int kMargin = 24;

// The scroll value that shows [start, end] (content coordinates) in a view of `length` pixels.
int valueShowing(int value, int start, int end, int length)
{
    if (end - start > length || start < value) {
        return start;
    }
    if (end > value + length) {
        return end - length;
    }
    return value;
}

class Keeper : public QObject {
public:
    explicit Keeper(QScrollArea* area) : QObject(area), m_area(area)
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { onFocus(now); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            qApp->removeEventFilter(this);
            // Once the release has reached the control: its click ends where it began.
            QTimer::singleShot(0, this, [this] { show(m_pending); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void onFocus(QWidget* now)
    {
        const QWidget* content = m_area->widget();
        if (!now || !content || !content->isAncestorOf(now)) {
            return;
        }
        m_pending = now;
        if (QGuiApplication::mouseButtons() != Qt::NoButton) {
            qApp->installEventFilter(this);
            return;
        }
        // After the layouts the focus change may have asked for (a field just shown), which are
        // posted before this call.
        QTimer::singleShot(0, this, [this] { show(m_pending); });
    }

    void show(const QPointer<QWidget>& widget)
    {
        if (widget && widget->hasFocus() && widget->isVisible() && m_area->widget()
            && m_area->widget()->isAncestorOf(widget)) {
            scrollIntoView(m_area, widget, kMargin);
        }
    }

    QScrollArea* m_area;
    QPointer<QWidget> m_pending;
};

} // namespace focus_in_view

void keepFocusInView(QScrollArea* area) { new focus_in_view::Keeper(area); }

void scrollIntoView(QScrollArea* area, QWidget* widget, int margin)
{
    QWidget* content = area->widget();
    if (!content || !content->isAncestorOf(widget)) {
        return;
    }
    const QRect place(widget->mapTo(content, QPoint(0, 0)), widget->size());
    const QSize view = area->viewport()->size();
    QScrollBar* down = area->verticalScrollBar();
    down->setValue(
        focus_in_view::valueShowing(down->value(), place.top() - margin, place.bottom() + 1 + margin, view.height()));
    QScrollBar* sideways = area->horizontalScrollBar();
    sideways->setValue(focus_in_view::valueShowing(sideways->value(), place.left(), place.right() + 1, view.width()));
}

} // namespace vornalis
