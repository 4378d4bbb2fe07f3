/*
 * Builds plain-text labels through makeLabel(); the two field helpers call it with a fixed role
 * and then adapt the result.
 */
#include "gui/kit/text_label.h"

#include <QLabel>

namespace vornalis {

QLabel* makeLabel(TextRole role, const QString& text, QWidget* parent, LabelFlow flow)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(flow == LabelFlow::Wrapped);
    Theme::setTextRole(label, role);
    return label;
}

QLabel* fieldLabel(const QString& text, QWidget* buddy)
{
    // The label joins the field's parent, so `buddy` must not be null and should have its parent
    // already.
    QLabel* label = makeLabel(TextRole::Body, text, buddy->parentWidget(), LabelFlow::OneLine);
    label->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return label;
}

QLabel* fieldErrorLine(QWidget* parent, LabelFlow flow)
{
    QLabel* label = makeLabel(TextRole::Danger, QString(), parent, flow);
    label->hide();
    return label;
}

} // namespace vornalis
