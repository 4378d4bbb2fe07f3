/*
 * Shows short messages over the window and removes each after its time. The notification functions
 * look up the root view and pass the text to its layer, where add() builds the widget, starts its
 * timer and calls place() to position the whole list. A toast leaves m_toasts in the same step
 * that schedules its widget for deletion, so the other methods don't meet a deleted one.
 */
#include "gui/services/toasts.h"

#include "gui/services/root_view.h"
#include "gui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace vornalis {

namespace {

constexpr int kToastWidth = 240;
constexpr int kToastBottom = 30;
constexpr int kToastStep = 64;
constexpr int kToastLifeMs = 5000;

QString toastIcon(NotificationType type)
{
    switch (type) {
    case NotificationType::error:
        return QStringLiteral("error");
    case NotificationType::success:
        return QStringLiteral("check_circle");
    case NotificationType::info:
        return QStringLiteral("info");
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler that
    // checks enum switches can point out a type added later.
    return {};
}

QColor toastColour(NotificationType type)
{
    switch (type) {
    case NotificationType::error:
        return Theme::red();
    case NotificationType::success:
        return Theme::teal();
    case NotificationType::info:
        return QColor(Qt::white);
    }
    return {};
}

} // namespace

ToastLayer::ToastLayer(QWidget* parent) : QWidget(parent)
{
    // Applies to the toasts inside as well: clicks go through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void ToastLayer::show(const QString& text, NotificationType type)
{
    clear();
    add(text, type, 0);
}

void ToastLayer::showMultiple(const QList<QPair<QString, NotificationType>>& toasts)
{
    for (int i = 0; i < toasts.size(); ++i) {
        add(toasts[i].first, toasts[i].second, i);
    }
}

QStringList ToastLayer::texts() const
{
    QStringList out;
    for (const Toast& toast : m_toasts) {
        // Searched by name because the toast's icon is a QLabel too.
        out.append(toast.widget->findChild<QLabel*>(QStringLiteral("toastText"))->text());
    }
    return out;
}

void ToastLayer::clear()
{
    for (const Toast& toast : m_toasts) {
        toast.widget->deleteLater();
    }
    m_toasts.clear();
}

void ToastLayer::add(const QString& text, NotificationType type, int position)
{
    auto* toast = new QFrame(this);
    toast->setObjectName(QStringLiteral("toast"));
    toast->setFixedWidth(kToastWidth);
    toast->setAccessibleName(text);
    auto* row = new QHBoxLayout(toast);
    row->setContentsMargins(12, 12, 12, 12);
    auto* icon = new QLabel(toastIcon(type), toast);
    icon->setFont(Theme::iconFont(20));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(toastColour(type).name()));
    auto* label = new QLabel(text, toast);
    label->setObjectName(QStringLiteral("toastText"));
    label->setWordWrap(true);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    toast->adjustSize();
    toast->show();
    m_toasts.append(Toast{toast, position});
    // The timer is a child of the toast, so when clear() removes a toast early its timer goes with
    // it.
    auto* timer = new QTimer(toast);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, toast] {
        // Matched by widget and not by index, since other toasts may have gone meanwhile. The
        // remaining ones keep their slots.
        m_toasts.removeIf([toast](const Toast& t) { return t.widget == toast; });
        toast->deleteLater();
    });
    timer->start(kToastLifeMs);
    place();
    raise();
}

void ToastLayer::place()
{
    for (const Toast& toast : m_toasts) {
        const QSize size = toast.widget->sizeHint().expandedTo(QSize(kToastWidth, 0));
        // Slots count upwards from the bottom. In an 800 x 600 layer a toast 50 high gets x = 280,
        // and y = 520 in slot 0 or 456 in slot 1.
        toast.widget->setGeometry((width() - kToastWidth) / 2,
                                  height() - kToastBottom - kToastStep * toast.position - size.height(), kToastWidth,
                                  size.height());
    }
}

void ToastLayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Positions are computed from the layer's size, so they are worked out again after each
    // resize.
    place();
}

namespace {

void notify(const QString& text, NotificationType type)
{
    // Without a window (a story run without screens) there is nobody to tell.
    if (RootView* root = RootView::instance()) {
        root->toasts()->show(text, type);
    }
}

} // namespace

void VornalisNotifications::error(const QString& text) { notify(text, NotificationType::error); }
void VornalisNotifications::success(const QString& text) { notify(text, NotificationType::success); }
void VornalisNotifications::info(const QString& text) { notify(text, NotificationType::info); }

void VornalisNotifications::multiple(const QList<QPair<QString, NotificationType>>& toasts)
{
    if (RootView* root = RootView::instance()) {
        root->toasts()->showMultiple(toasts);
    }
}

} // namespace vornalis
