#pragma once
// The look the bars across the top of the window share: white text over `colour`, the warning icon
// first in a row where the bar puts its text and buttons.
#include <QString>

class QColor;
class QFrame;
class QHBoxLayout;

namespace vornalis {

// Names `bar` (its style sheet selects on the name), colours it and answers its row, which holds
// the icon already.
QHBoxLayout* makeWarningBarRow(QFrame* bar, const QString& objectName, const QColor& colour);

} // namespace vornalis
