/*
 * Lays a card out as a row: the title above the value line on the left, the trailing widgets on
 * the right. The value line appears once setValue() gives it text, and a left click released on
 * the card runs the tap action, if there is one. The free functions serve the cards' buttons and
 * values: copying with a toast, small icon buttons, the eye button's state and the masking of a
 * text.
 */
#include "gui/kit/tile_card.h"

#include "business_logic/stories/security_features/secure_clipboard_stories.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/notifications.h"
#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vornalis {

TileCard::TileCard(const QString& title, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("tileCard"));
    // The object name keeps this rule to the card: QLabel derives from QFrame, so a bare QFrame
    // rule would also style the labels inside.
    setStyleSheet(
        QStringLiteral("QFrame#tileCard { background: %1; border-radius: 4px; }").arg(Theme::lightGrey().name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 4, 4);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    column->addWidget(m_title);
    m_valueRow = new QHBoxLayout;
    m_value = new QLabel(this);
    m_value->setFont(Theme::textFont(12, QFont::Bold));
    m_value->setTextFormat(Qt::PlainText);
    m_value->hide();
    m_valueRow->addWidget(m_value, 1);
    column->addLayout(m_valueRow);
    row->addLayout(column, 1);
    m_trailing = new QHBoxLayout;
    m_trailing->setSpacing(0);
    row->addLayout(m_trailing);
    setAccessibleName(title);
}

void TileCard::setValue(const QString& text)
{
    m_value->setText(text);
    // An empty text hides the line again.
    m_value->setVisible(!text.isEmpty());
}

void TileCard::addTrailing(QWidget* widget)
{
    m_trailing->addWidget(widget);
    // Tab reaches the buttons in the order they stand in, whatever order they were made in.
    if (m_lastTrailing) {
        // Chains neighbours: adding A, B, C links A to B, then B to C. The widget is put in the
        // layout first because both must be in the same window.
        QWidget::setTabOrder(m_lastTrailing, widget);
    }
    m_lastTrailing = widget;
}

void TileCard::setTapAction(std::function<void()> action)
{
    m_tap = std::move(action);
    // An empty function takes the action away and brings back the arrow.
    setCursor(m_tap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TileCard::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // A press dragged off the card and released outside it is no tap.
    if (m_tap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_tap();
    }
}

void copyWithToast(const QString& value, const QString& label, bool sensitive)
{
    storyCopyToClipboard(
        value, sensitive, [] { VornalisNotifications::error(l10n().copy_failed()); },
        [label] { VornalisNotifications::info(l10n().copied_to_clipboard(label)); });
}

QToolButton* makeSmallIconButton(char16_t icon, const QString& name, QWidget* parent)
{
    return makeIconButton(icon, name, parent, 20);
}

void setEyeButtonState(QToolButton* eye, bool hidden, const QString& label)
{
    const QString name = hidden ? l10n().show_label(label) : l10n().hide_label(label);
    eye->setText(iconText(hidden ? Icon::visibility : Icon::visibilityOff));
    eye->setToolTip(name);
    eye->setAccessibleName(name);
}

// "abcd" gives "****"; an empty text stays empty.
QString hideCharacters(const QString& text) { return QString(text.size(), QLatin1Char('*')); }

} // namespace vornalis
