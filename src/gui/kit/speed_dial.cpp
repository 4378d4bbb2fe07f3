/*
 * Provides a round button that opens a column of action entries over a pale veil covering its
 * screen. SpeedDialButton::open() builds a new SpeedDialOverlay from the stored entries, and
 * close() hides it, schedules its deletion and takes the focus back. The menu counts as open
 * exactly while m_overlay is set, so that pointer is the state both sides depend on. The veil is a
 * child of the screen, not of the button, and its clicks and closing keys go through
 * SpeedDialButton::close(), which keeps the icon, the focus and the openChanged signal in step.
 */
#include "gui/kit/speed_dial.h"

#include "gui/kit/window_services.h"
#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace vornalis {

namespace {

constexpr int kButtonSize = 48;
constexpr int kEntryCircle = 44;

QString roundButtonStyle()
{
    // A radius of half the side, 24 for 48, turns the square button into a circle. The add button
    // and the veil's cross share this style, so one can stand in for the other.
    return QStringLiteral("QToolButton { background: %1; color: white; border: none; border-radius: %2px; }"
                          "QToolButton:focus { border: 3px solid %3; }")
        .arg(Theme::teal().name(), QString::number(kButtonSize / 2), Theme::blue().name());
}

// One entry: its label on a white card, then its icon in a blue circle.
class SpeedDialEntryButton : public QAbstractButton {
public:
    SpeedDialEntryButton(const VornalisSpeedDialChild& entry, QWidget* parent)
        : QAbstractButton(parent), m_icon(entry.icon)
    {
        setText(entry.label);
        setAccessibleName(entry.label);
        setToolTip(entry.tooltip.isEmpty() ? entry.label : entry.tooltip);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFont(Theme::textFont(16));
    }
    QSize sizeHint() const override
    {
        const int label = fontMetrics().horizontalAdvance(text()) + 24;
        return {label + 12 + kEntryCircle, kEntryCircle + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 2 pixels left beside the circle hold the outer half of the 3 pixel focus ring, 1.5
        // pixels, which would otherwise be cut at the widget's edge.
        const QRect circle(width() - kEntryCircle - 2, 2, kEntryCircle, kEntryCircle);
        const int labelWidth = fontMetrics().horizontalAdvance(text()) + 24;
        const QRect card(circle.left() - 12 - labelWidth, height() / 2 - 16, labelWidth, 32);
        painter.setPen(hasFocus() ? QPen(Theme::orange(), 2) : QPen(QColor(0, 0, 0, 40), 1));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.setPen(Theme::blue());
        painter.setFont(font());
        painter.drawText(card, Qt::AlignCenter, text());
        QColor fill = Theme::blue();
        if (isDown()) {
            fill = fill.darker(130);
        }
        painter.setPen(hasFocus() ? QPen(Theme::orange(), 3) : Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(circle);
        painter.setPen(Qt::white);
        painter.setFont(Theme::iconFont(24));
        painter.drawText(circle, Qt::AlignCenter, iconText(m_icon));
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            event->accept();
            return;
        }
        // The arrows walk the menu, which the veil decides.
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            // An ignored key event passes to the parent: first the plain column, which ignores it
            // too, then the veil, whose keyPressEvent moves the focus.
            event->ignore();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    char16_t m_icon;
};

} // namespace

// The veil over the screen holding the open menu, with the cross where the add button lies.
class SpeedDialOverlay : public QWidget {
public:
    SpeedDialOverlay(SpeedDialButton* button, const QList<VornalisSpeedDialChild>& entries, QWidget* host)
        : QWidget(host), m_button(button)
    {
        setGeometry(host->rect());
        setFocusPolicy(Qt::NoFocus);
        m_column = new QWidget(this);
        auto* layout = new QVBoxLayout(m_column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        for (const VornalisSpeedDialChild& entry : entries) {
            auto* item = new SpeedDialEntryButton(entry, m_column);
            layout->addWidget(item, 0, Qt::AlignRight);
            m_items.append(item);
            // The lambdas keep their own copy of the action, because the timer's one runs after
            // the veil has been closed. With m_button as the timer's context, the action is
            // dropped if the button is destroyed before the event loop gets to it.
            const auto action = entry.onPressed;
            QObject::connect(item, &QAbstractButton::clicked, this, [this, action] {
                // Closing deletes this veil: run the action once it is gone.
                QTimer::singleShot(0, m_button, [action] { action(); });
                m_button->close();
            });
        }
        m_cross = new QToolButton(this);
        m_cross->setText(iconText(Icon::close));
        m_cross->setFont(Theme::iconFont(26));
        m_cross->setToolTip(l10n().close());
        m_cross->setAccessibleName(l10n().close());
        m_cross->setFocusPolicy(Qt::StrongFocus);
        m_cross->setCursor(Qt::PointingHandCursor);
        m_cross->setStyleSheet(roundButtonStyle());
        m_cross->setFixedSize(kButtonSize, kButtonSize);
        QObject::connect(m_cross, &QToolButton::clicked, m_button, [this] { m_button->close(); });
        // Tab order is set pair by pair: three entries give 0 to 1 and 1 to 2, then the last entry
        // leads to the cross. With fewer than two entries the loop does nothing.
        for (int i = 0; i + 1 < m_items.size(); ++i) {
            setTabOrder(m_items[i], m_items[i + 1]);
        }
        if (!m_items.isEmpty()) {
            setTabOrder(m_items.last(), m_cross);
        }
        // The host is watched for its resizes, the cross for the arrow keys; see eventFilter.
        host->installEventFilter(this);
        m_cross->installEventFilter(this);
        place();
    }
    QList<QAbstractButton*> items() const { return m_items; }

    void place()
    {
        // Lays the cross exactly over the button and the column above it, right edges aligned. For
        // a button 48 wide at (300, 500) and three entries making a column of 180 by 160, right is
        // 348 and the column goes to (168, 328), 12 pixels above the button. The clamps to 0 keep
        // the column's top left corner on the screen. mapTo needs the host to be an ancestor of
        // the button.
        setGeometry(parentWidget()->rect());
        const QPoint at = m_button->mapTo(parentWidget(), QPoint(0, 0));
        m_cross->move(at);
        m_column->adjustSize();
        const QSize size = m_column->sizeHint();
        const int right = at.x() + m_button->width();
        m_column->setGeometry(std::max(0, right - size.width()), std::max(0, at.y() - 12 - size.height()), size.width(),
                              size.height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(255, 255, 255, 204));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Accepted, so the press does not travel on to the screen under the veil. A press in the
        // gap between two entries arrives here as well, since the plain column ignores it.
        event->accept();
        m_button->close();
    }
    bool event(QEvent* event) override
    {
        // Escape closes the menu before the window's back action sees it.
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape || (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier)) {
                // Accepting the override makes Qt deliver the key as an ordinary key press instead
                // of triggering a shortcut. That press then closes the menu in keyPressEvent, so
                // both places must test for the same keys.
                event->accept();
                return true;
            }
        }
        return QWidget::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier)) {
            m_button->close();
            return;
        }
        // The cast pointer is only compared, not used as a button: the cross or no focus at all
        // gives -1, which counts below as the cross's place.
        const int current = m_items.indexOf(static_cast<QAbstractButton*>(focusWidget()));
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            const int step = event->key() == Qt::Key_Up ? -1 : 1;
            const int count = int(m_items.size()) + 1; // the entries, then the cross
            const int from = current < 0 ? int(m_items.size()) : current;
            // Adding count before the modulo keeps the result from going negative. With three
            // entries count is 4 and the cross is 3: Up from entry 0 gives (0 - 1 + 4) % 4 = 3,
            // the cross, and Down from the cross gives 0.
            const int next = (from + step + count) % count;
            (next == m_items.size() ? static_cast<QWidget*>(m_cross) : m_items[next])->setFocus(Qt::TabFocusReason);
            return;
        }
        QWidget::keyPressEvent(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            place();
        }
        if (watched == m_cross && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
                // Handed to the veil directly, and ended here by returning true, so the cross's
                // own key handling does not see the arrows.
                keyPressEvent(key);
                return true;
            }
        }
        return false;
    }

private:
    SpeedDialButton* m_button;
    QWidget* m_column;
    QToolButton* m_cross;
    QList<QAbstractButton*> m_items;
};

SpeedDialButton::SpeedDialButton(const QString& name, QList<VornalisSpeedDialChild> entries, QWidget* parent)
    : QToolButton(parent), m_entries(std::move(entries))
{
    setText(iconText(Icon::add));
    setFont(Theme::iconFont(26));
    setToolTip(name);
    setAccessibleName(name);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(roundButtonStyle());
    setFixedSize(kButtonSize, kButtonSize);
    connect(this, &QToolButton::clicked, this, [this] { isOpen() ? close() : open(); });
}

void SpeedDialButton::keyPressEvent(QKeyEvent* event)
{
    // Return opens the menu, as Space does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        event->accept();
        return;
    }
    QToolButton::keyPressEvent(event);
}

// The veil belongs to the screen, so it would outlive the button and keep a dangling m_button. If
// the screen has already deleted it, the QPointer is null and the delete does nothing.
SpeedDialButton::~SpeedDialButton() { delete m_overlay; }

void SpeedDialButton::setClosedIcon(char16_t icon)
{
    m_closedIcon = icon;
    // While the menu is open the cross stays; close() then puts the stored icon in place.
    if (!isOpen()) {
        setText(iconText(icon));
    }
}

bool SpeedDialButton::isOpen() const { return m_overlay != nullptr; }

void SpeedDialButton::open()
{
    if (isOpen()) {
        return;
    }
    // The veil covers the whole screen the button lies on.
    QWidget* host = parentWidget();
    if (WindowServices* window = windowServices()) {
        if (QWidget* screen = window->screenOf(parentWidget())) {
            host = screen;
        }
    }
    m_overlay = new SpeedDialOverlay(this, m_entries, host);
    m_overlay->show();
    m_overlay->raise();
    setText(iconText(Icon::close));
    const auto items = m_overlay->items();
    if (!items.isEmpty()) {
        // Done after show(), since a hidden widget cannot take the focus at once. With no entries
        // the focus stays where it was.
        items.first()->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT openChanged(true);
}

void SpeedDialButton::close()
{
    if (!isOpen()) {
        return;
    }
    m_overlay->hide();
    // Deletion waits for the event loop because close() is often called from a signal or event
    // handler of the veil or its children. Clearing the pointer at once makes isOpen() false, so a
    // second close() returns early and open() can build a new veil meanwhile.
    m_overlay->deleteLater();
    m_overlay = nullptr;
    setText(iconText(m_closedIcon));
    setFocus(Qt::OtherFocusReason);
    // Emitted last, so a listener finds the menu closed and the icon and focus already restored.
    Q_EMIT openChanged(false);
}

QList<QAbstractButton*> SpeedDialButton::entryButtons() const
{
    return m_overlay ? m_overlay->items() : QList<QAbstractButton*>();
}

} // namespace vornalis
