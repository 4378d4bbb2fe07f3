#pragma once
// The rows of a list model shown as one widget each in a column, for rows that hold live controls
// (buttons, menus, fields). The column follows the model's signals: it makes the widget of an
// inserted or changed row, drops the widget of a removed one and moves a moved one; every other
// row keeps its widget, its focus and what the user opened in it. A widget that leaves is hidden
// and deleted once the event loop is back, so a row's own callback may remove it.
#include <QList>
#include <QObject>

#include <functional>

class QAbstractItemModel;
class QVBoxLayout;
class QWidget;

namespace vornalis {

class RowWidgetColumn : public QObject {
    Q_OBJECT
public:
    using MakeRow = std::function<QWidget*(int row, QWidget* parent)>;
    using MakeDivider = std::function<QWidget*(QWidget* parent)>;

    // The rows stand in `layout` (of `body`) from its first item on; a divider, when given, stands
    // between two rows.
    RowWidgetColumn(QAbstractItemModel* model, QWidget* body, QVBoxLayout* layout, MakeRow makeRow,
                    MakeDivider makeDivider = {});

    const QList<QWidget*>& widgets() const { return m_widgets; }
    QWidget* widgetAt(int row) const { return row >= 0 && row < m_widgets.size() ? m_widgets[row] : nullptr; }
    // The controls of the rows that Tab reaches, row after row.
    QList<QWidget*> tabStops() const;

Q_SIGNALS:
    // After the row widgets changed in any way.
    void rowsChanged();

private:
    void insert(int first, int last);
    void remove(int first, int last);
    void move(int from, int to);
    void replace(int first, int last);
    void reset();
    // Puts `widget` in the layout as row `row` (already counted in m_widgets), with its divider.
    void place(int row, QWidget* widget);
    // Takes row `row` out of the layout and the lists; returns its widget.
    QWidget* takeOut(int row);
    void dispose(QWidget* widget);

    QAbstractItemModel* m_model;
    QWidget* m_body;
    QVBoxLayout* m_layout;
    MakeRow m_makeRow;
    MakeDivider m_makeDivider;
    QList<QWidget*> m_widgets;
    // The divider above each row; none above the first.
    QList<QWidget*> m_dividers;
};

// Puts `stops` in this order for Tab, after `before` and before `after` (either may be none).
void chainTabOrder(QWidget* before, const QList<QWidget*>& stops, QWidget* after);

} // namespace vornalis
