/*
 * Mirrors a list model as a column of widgets in a box layout, turning the model's signals into
 * rows inserted, removed, moved or replaced. When a divider maker is given, each row but the first
 * has a divider above it. `m_widgets` and `m_dividers` run in parallel, one entry per row, with
 * null for no divider. A row's entries must be in both lists before place() puts it in the layout,
 * and takeOut() undoes both. Widgets that leave are hidden at once and deleted later.
 */
#include "gui/kit/row_widget_column.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

namespace vornalis {

namespace {

bool holdsFocus(const QWidget* widget)
{
    const QWidget* focus = QApplication::focusWidget();
    // isAncestorOf() is false for the widget itself, so that case is compared apart.
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

QList<QWidget*> tabStopsOf(QWidget* row)
{
    QList<QWidget*> stops;
    if (row->focusPolicy() & Qt::TabFocus) {
        stops.append(row);
    }
    // The walk ends at the first widget outside the row, so it counts on the row's controls
    // following it in the focus chain. Only the focus policy is asked: a hidden or disabled
    // control is listed too.
    for (QWidget* next = row->nextInFocusChain(); next != row && row->isAncestorOf(next);
         next = next->nextInFocusChain()) {
        if (next->focusPolicy() & Qt::TabFocus) {
            stops.append(next);
        }
    }
    return stops;
}

} // namespace

RowWidgetColumn::RowWidgetColumn(QAbstractItemModel* model, QWidget* body, QVBoxLayout* layout, MakeRow makeRow,
                                 MakeDivider makeDivider)
    : QObject(body),
      m_model(model),
      m_body(body),
      m_layout(layout),
      m_makeRow(std::move(makeRow)),
      m_makeDivider(std::move(makeDivider))
{
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { insert(first, last); });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { remove(first, last); });
    // Told once the model has lost the rows, so that a listener counts them gone.
    connect(model, &QAbstractItemModel::rowsRemoved, this, &RowWidgetColumn::rowsChanged);
    // Moving row 0 below row 2 arrives as first 0 and to 3, and becomes move(0, 2).
    connect(model, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int first, int, const QModelIndex&, int to) {
                // One row at a time, as the keyed model moves them; `to` counts the row itself when it
                // moves down.
                move(first, to > first ? to - 1 : to);
            });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& top, const QModelIndex& bottom) { replace(top.row(), bottom.row()); });
    connect(model, &QAbstractItemModel::modelReset, this, &RowWidgetColumn::reset);
    reset();
}

QList<QWidget*> RowWidgetColumn::tabStops() const
{
    QList<QWidget*> stops;
    // Goes by the order of the rows, which differs from the order their widgets were made in after
    // an insertion higher up or a move.
    for (QWidget* row : m_widgets) {
        stops.append(tabStopsOf(row));
    }
    return stops;
}

void RowWidgetColumn::place(int row, QWidget* widget)
{
    QWidget* divider = nullptr;
    if (m_makeDivider && row > 0) {
        divider = m_makeDivider(m_body);
    }
    int at = 0;
    if (row > 0) {
        // Looked up rather than computed from `row`, because dividers take places in the layout
        // too: with them, row 2 sits at index 4.
        at = m_layout->indexOf(m_widgets[row - 1]) + 1;
    }
    if (m_makeDivider && row == 0 && m_widgets.size() > 1) {
        // The former first row now has a row above it, so a divider too.
        QWidget* above = m_makeDivider(m_body);
        m_layout->insertWidget(at, above);
        above->show();
        m_dividers[1] = above;
    }
    m_layout->insertWidget(at, widget);
    if (divider) {
        // Inserted at the same index as the row, which pushes the row down and leaves the divider
        // above it.
        m_layout->insertWidget(at, divider);
        divider->show();
    }
    m_dividers[row] = divider;
    // Shown at once, so that the focus can land on it in the same turn.
    widget->show();
}

QWidget* RowWidgetColumn::takeOut(int row)
{
    // The widget stays alive and is handed back: move() places it again, remove() and reset()
    // dispose of it.
    QWidget* widget = m_widgets.takeAt(row);
    QWidget* divider = m_dividers.takeAt(row);
    m_layout->removeWidget(widget);
    if (divider) {
        dispose(divider);
    } else if (!m_dividers.isEmpty() && m_dividers[0]) {
        // The row below becomes the first one: no divider above it.
        dispose(m_dividers[0]);
        m_dividers[0] = nullptr;
    }
    return widget;
}

void RowWidgetColumn::dispose(QWidget* widget)
{
    m_layout->removeWidget(widget);
    widget->hide();
    // Deferred, because the change may come from a control inside this very row whose handler is
    // still running.
    widget->deleteLater();
}

void RowWidgetColumn::insert(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        QWidget* widget = m_makeRow(row, m_body);
        m_widgets.insert(row, widget);
        // The empty entry shifts the others down, so that in place() index 1 is the former first
        // row.
        m_dividers.insert(row, nullptr);
        place(row, widget);
    }
    Q_EMIT rowsChanged();
}

void RowWidgetColumn::remove(int first, int last)
{
    // From the last row up, so that the indexes of the rows still to go stay right.
    for (int row = last; row >= first; --row) {
        dispose(takeOut(row));
    }
}

// The row's own widget is reused, with all it holds; only dividers are made anew. `to` is the
// row's index once it has been taken out.
void RowWidgetColumn::move(int from, int to)
{
    const bool focused = holdsFocus(m_widgets[from]);
    QWidget* widget = takeOut(from);
    m_widgets.insert(to, widget);
    m_dividers.insert(to, nullptr);
    place(to, widget);
    if (focused) {
        widget->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT rowsChanged();
}

void RowWidgetColumn::replace(int first, int last)
{
    for (int row = first; row <= last && row < m_widgets.size(); ++row) {
        QWidget* old = m_widgets[row];
        // Asked before the old row is hidden, since hiding it takes the focus away.
        const bool focused = holdsFocus(old);
        QWidget* widget = m_makeRow(row, m_body);
        // replaceWidget() hands back the old layout item, which is the caller's to delete; the old
        // widget itself is not deleted with it. The divider above keeps its place.
        delete m_layout->replaceWidget(old, widget);
        m_widgets[row] = widget;
        widget->show();
        old->hide();
        old->deleteLater();
        // The keyboard stays on the row: on its first control.
        if (focused) {
            const QList<QWidget*> stops = tabStopsOf(widget);
            (stops.isEmpty() ? widget : stops.first())->setFocus(Qt::OtherFocusReason);
        }
    }
    Q_EMIT rowsChanged();
}

void RowWidgetColumn::reset()
{
    while (!m_widgets.isEmpty()) {
        dispose(takeOut(int(m_widgets.size()) - 1));
    }
    // An empty model gives insert(0, -1), which makes no row but still emits rowsChanged.
    insert(0, m_model->rowCount() - 1);
}

void chainTabOrder(QWidget* before, const QList<QWidget*>& stops, QWidget* after)
{
    // Linked front to back, each pair building on the one before: A, then b and c, then D gives
    // A-b, b-c, c-D. Without stops, `before` is linked straight to `after`; a null end is left
    // out.
    QWidget* previous = before;
    for (QWidget* stop : stops) {
        if (previous) {
            QWidget::setTabOrder(previous, stop);
        }
        previous = stop;
    }
    if (previous && after) {
        QWidget::setTabOrder(previous, after);
    }
}

} // namespace vornalis
