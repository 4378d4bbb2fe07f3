/*
 * Styles a bar through its object name and gives it a row that starts with the warning icon.
 */
#include "gui/shell/warning_bar.h"

#include "gui/theme/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace vornalis {

QHBoxLayout* makeWarningBarRow(QFrame* bar, const QString& objectName, const QColor& colour)
{
    bar->setObjectName(objectName);
    // QLabel is itself a QFrame, so without the `#name` part the background rule would match the
    // labels inside too.
    bar->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; } QLabel, QToolButton { color: white; }")
                           .arg(objectName, colour.name()));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    auto* icon = new QLabel(iconText(Icon::warning), bar);
    icon->setFont(Theme::iconFont(20));
    icon->setAccessibleName(QString());
    row->addWidget(icon, 0, Qt::AlignTop);
    return row;
}

} // namespace vornalis
