#pragma once
// The one way a screen makes a label: a text role from the theme, the text shown as written (never
// read as markup: names come from users and servers), wrapped or kept to one line.
#include "gui/theme/theme.h"

#include <QString>

class QLabel;
class QWidget;

namespace vornalis {

enum class LabelFlow { Wrapped, OneLine };

QLabel* makeLabel(TextRole role, const QString& text, QWidget* parent, LabelFlow flow = LabelFlow::Wrapped);
// A field's label, on one line, which also names the field for assistive technologies.
QLabel* fieldLabel(const QString& text, QWidget* buddy);
// The line under a field that tells what is wrong with it, hidden until it has something to say.
QLabel* fieldErrorLine(QWidget* parent, LabelFlow flow = LabelFlow::OneLine);

} // namespace vornalis
