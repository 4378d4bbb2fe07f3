/*
 * Paints diagonal stripes behind a white box and ties the panel's width to that of its window.
 * When shown, the panel installs itself as an event filter on the window, and each resize of that
 * window sets a new fixed width. Painting works the stripes out from the current size, so no
 * stripe data is stored.
 */
#include "gui/kit/warning_container.h"

#include "gui/theme/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace vornalis {

WarningContainer::WarningContainer(QWidget* content, QWidget* parent) : QWidget(parent), m_content(content)
{
    auto* outer = new QHBoxLayout(this);
    // This margin is where the stripes show around the box.
    outer->setContentsMargins(20, 20, 20, 20);
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("warningBox"));
    box->setStyleSheet(QStringLiteral("QFrame#warningBox { background: white; }"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 4, 4, 4);
    auto* icon = new QLabel(iconText(Icon::info), box);
    icon->setFont(Theme::iconFont(22));
    Theme::setTextRole(icon, TextRole::Warning);
    icon->setAccessibleName(QString());
    row->addStretch(1);
    row->addWidget(icon);
    content->setParent(box);
    content->setSizePolicy(QSizePolicy::Preferred, content->sizePolicy().verticalPolicy());
    row->addWidget(content, 0);
    row->addStretch(1);
    outer->addWidget(box);
}

int WarningContainer::widthIn(int windowWidth) { return int(std::lround(windowWidth * 0.8)); }

void WarningContainer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window is known once the panel is shown inside it; its resizes move the panel's width.
    if (window() != this && window() != m_window) {
        if (m_window) {
            m_window->removeEventFilter(this);
        }
        m_window = window();
        m_window->installEventFilter(this);
    }
    followWindowWidth();
}

bool WarningContainer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        followWindowWidth();
    }
    // The resize is only observed: the base answer lets the window handle it as usual.
    return QWidget::eventFilter(watched, event);
}

void WarningContainer::followWindowWidth()
{
    if (m_window) {
        setFixedWidth(widthIn(m_window->width()));
    }
}

// 800 pixels give 800 * 0.5 / 5 = 80 stripes; below 5 pixels the count rounds to 0 and
// paintEvent() draws nothing.
int WarningContainer::stripeCount(int width) { return int(std::lround(width * 0.5 / 5.0)); }

QGradientStops WarningContainer::stripeStops(int stripes)
{
    QGradientStops stops;
    const QColor orange = Theme::orange();
    const QColor clear = Qt::transparent;
    for (int i = 0; i < stripes; ++i) {
        // A real number, as i / n would otherwise be an integer division. Two stops at one
        // position make a hard edge instead of a fade: with two stripes, orange runs from 0 to
        // 0.25, clear from 0.25 to 0.5, and so on to 1.
        const qreal n = stripes;
        stops.append({i / n, orange});
        stops.append({(i + 0.5) / n, orange});
        stops.append({(i + 0.5) / n, clear});
        stops.append({(i + 1) / n, clear});
    }
    return stops;
}

void WarningContainer::paintEvent(QPaintEvent*)
{
    const int stripes = stripeCount(width());
    if (stripes < 1) {
        return;
    }
    // Turned by 45°: the gradient runs along the diagonal, across the whole panel.
    const qreal reach = (width() + height()) / 2.0;
    // For 800 by 200 the end is (500, 500); the bottom right corner lies on the perpendicular
    // through it, so the last stop falls exactly there.
    QLinearGradient gradient(QPointF(0, 0), QPointF(reach, reach));
    gradient.setStops(stripeStops(stripes));
    gradient.setSpread(QGradient::PadSpread);
    QPainter painter(this);
    painter.fillRect(rect(), gradient);
}

} // namespace vornalis
