/*
 * Empties a column and shows its new content within the same turn of the event loop, while the old
 * widgets still await deletion.
 */
#include "gui/kit/column_rebuild.h"

#include <QLayout>
#include <QWidget>

namespace vornalis {

void clearColumn(QWidget* body, QLayout* layout)
{
    for (QWidget* child : body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Deletion waits for the event loop, since a rebuild may start from a signal of one of
        // these children; hiding removes them from view meanwhile.
        child->hide();
        child->deleteLater();
    }
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Frees the layout item only; its widget belongs to `body`.
        delete item;
    }
}

void showNewChildren(QWidget* body)
{
    for (QWidget* child : body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // hide() sets this attribute too, so children that clearColumn has just discarded do not
        // reappear.
        if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            child->show();
        }
    }
}

} // namespace vornalis
