/*
 * Keeps a label's height fixed at that of the tallest text it may show, so its surroundings stay
 * still. Every change that can alter the wrapping, whether of texts, width, font or style, ends in
 * reserve(), which measures again.
 */
#include "gui/kit/steady_label.h"

#include <QEvent>
#include <QFontMetrics>

namespace vornalis {

void keepRoomWhenHidden(QWidget* widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

SteadyLabel::SteadyLabel(QWidget* parent) : QLabel(parent)
{
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SteadyLabel::setPossibleTexts(const QStringList& texts)
{
    m_possibleTexts = texts;
    reserve();
}

void SteadyLabel::setSteadyText(const QString& text)
{
    setText(text);
    reserve();
}

void SteadyLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    reserve();
}

void SteadyLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        reserve();
    }
}

void SteadyLabel::reserve()
{
    const QMargins margins = contentsMargins();
    // At least 1, so that a label narrower than its margins still gives a valid width to wrap in.
    const int width = std::max(1, this->width() - margins.left() - margins.right() - 2 * margin());
    const QFontMetrics metrics(font());
    // Starting from one line keeps room even with no texts at all.
    int tallest = metrics.lineSpacing();
    for (const QString& text : m_possibleTexts) {
        tallest = std::max(tallest, metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height());
    }
    // Its own text too, in case it was given one that is not in the list.
    if (!text().isEmpty()) {
        tallest =
            std::max(tallest, metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text()).height());
    }
    const int height = tallest + margins.top() + margins.bottom() + 2 * margin();
    // setFixedHeight can trigger another resizeEvent and so another reserve(); the same width then
    // gives the same height, and this test ends the round.
    if (height != minimumHeight()) {
        setFixedHeight(height);
    }
}

} // namespace vornalis
