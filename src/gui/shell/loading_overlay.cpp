#include "gui/shell/loading_overlay.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace vornalis {

Spinner::Spinner(QColor colour, QWidget* parent) : QWidget(parent), m_colour(colour), m_timer(new QTimer(this))
{
    setFixedSize(64, 64);
    m_timer->setInterval(40); // one turn per 1.2 s
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_colour, 7, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QRectF ring = QRectF(rect()).adjusted(10, 10, -10, -10);
    painter.drawArc(ring, -m_angle * 16, 90 * 16);
    painter.drawArc(ring, (180 - m_angle) * 16, 90 * 16);
}

void Spinner::showEvent(QShowEvent*) { m_timer->start(); }
void Spinner::hideEvent(QHideEvent*) { m_timer->stop(); }

LoadingOverlay::LoadingOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loadingOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(l10n().loading());
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(new Spinner(Qt::white, this), 0, Qt::AlignHCenter);
    m_message = new QLabel(this);
    // A message may name an organisation as its server gives it: shown as written.
    m_message->setTextFormat(Qt::PlainText);
    Theme::setTextRole(m_message, TextRole::OnColour);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(24, 0, 24, 0);
    layout->addWidget(m_message);
    layout->addStretch(1);
    hide();
    subscribe(this, loadingState(), [this] { sync(); });
    sync();
}

QString LoadingOverlay::message() const { return m_message->text(); }

void LoadingOverlay::sync()
{
    const LoadingState& state = loadingState().value();
    m_message->setText(state.message.value_or(QString()));
    m_message->setVisible(state.message.has_value());
    if (state.shown != isVisible()) {
        setVisible(state.shown);
        if (state.shown) {
            raise();
        }
        // The window hears of it while the focus is still where the user left it, to give it back
        // there once the overlay goes.
        Q_EMIT shownChanged(state.shown);
        if (state.shown && isVisible()) {
            setFocus(Qt::OtherFocusReason);
        }
    }
}

void LoadingOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 128));
}

// Every key is swallowed while the overlay shows: nothing behind it may act, back included.
void LoadingOverlay::keyPressEvent(QKeyEvent* event) { event->accept(); }

bool LoadingOverlay::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

} // namespace vornalis
