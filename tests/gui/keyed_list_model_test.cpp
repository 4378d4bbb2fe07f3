// The keyed list model tells its views what changed between two lists (rows removed, moved,
// inserted, changed in place) and never resets: a view keeps what it built for the rows that stay.
// A column of row widgets follows it, remaking only the widgets of the rows that changed.
#include "gui/kit/keyed_list_model.h"
#include "gui/kit/row_widget_column.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vornalis::test {
namespace {

// A row is "key=value"; the key names it.
class LettersModel : public KeyedListModel<QString> {
public:
    using KeyedListModel<QString>::KeyedListModel;
    // A null pointer from rowAt gives an invalid QVariant, as does every role but Qt::DisplayRole.
    QVariant data(const QModelIndex& index, int role) const override
    {
        const QString* row = rowAt(index.row());
        return row && role == Qt::DisplayRole ? QVariant(*row) : QVariant();
    }

protected:
    // The part before the first '=' is the key: "a=2" and "a" both give "a", so going from one to
    // the other is a change in place and not a removal with an insertion.
    QString keyOf(const QString& row) const override { return row.section(QLatin1Char('='), 0, 0); }
};

QList<QString> rowsOf(const char* text)
{
    QList<QString> rows;
    // SkipEmptyParts makes "" an empty list; without it the split would give one row with an empty
    // key, and the cases that start or end empty would count a row too many.
    for (const QString& row : QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        rows.append(row);
    }
    return rows;
}

struct DiffCase {
    const char* before;
    const char* after;
    // Inserted and removed are numbers of rows, however many signals carry them; moved and changed
    // are numbers of signals.
    int inserted;
    int removed;
    int moved;
    int changed;
};

TEST(KeyedListModel, TellsOnlyWhatChangedAndNeverResets)
{
    // In "a b c" to "x c=1 a", b is removed, x is inserted, a and c swap with one move, and c also
    // changes its value, so each count is 1.
    const DiffCase cases[] = {
        {"", "a b c", 3, 0, 0, 0},
        {"a b c", "", 0, 3, 0, 0},
        {"a b c", "a b c", 0, 0, 0, 0},
        {"a b c", "a c", 0, 1, 0, 0},
        {"a b c d", "a d", 0, 2, 0, 0},
        {"a c", "a b c", 1, 0, 0, 0},
        {"a b c", "a=2 b c=3", 0, 0, 0, 2},
        {"a b c", "c a b", 0, 0, 1, 0},
        // Only the rows out of the longest run already in order move, each once.
        {"a b c d e", "b c d e a", 0, 0, 1, 0},
        {"a b c d e", "e b c d a", 0, 0, 2, 0},
        {"a b c d", "d c b a", 0, 0, 3, 0},
        {"a b c", "x c=1 a", 1, 1, 1, 1},
        // A key shown twice keeps both rows, and loses the second one again.
        {"a", "a a", 1, 0, 0, 0},
        {"a a", "a", 0, 1, 0, 0},
    };
    for (const DiffCase& diff : cases) {
        SCOPED_TRACE(std::string(diff.before) + " -> " + diff.after);
        LettersModel model;
        model.setRows(rowsOf(diff.before));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        // The spies are attached after the first setRows, so filling the model with the old list
        // is not counted.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setRows(rowsOf(diff.after));
        EXPECT_EQ(model.rows(), rowsOf(diff.after));
        int insertedRows = 0;
        for (const QList<QVariant>& signal : inserted) {
            // The arguments are parent, first and last, with last included: one signal for rows 0
            // to 2 adds 3, the same as three signals of one row each.
            insertedRows += signal[2].toInt() - signal[1].toInt() + 1;
        }
        int removedRows = 0;
        for (const QList<QVariant>& signal : removed) {
            removedRows += signal[2].toInt() - signal[1].toInt() + 1;
        }
        EXPECT_EQ(insertedRows, diff.inserted);
        EXPECT_EQ(removedRows, diff.removed);
        EXPECT_EQ(moved.size(), diff.moved);
        EXPECT_EQ(changed.size(), diff.changed);
        EXPECT_EQ(reset.size(), 0);
    }
}

TEST(RowWidgetColumn, RemakesOnlyTheWidgetsOfChangedRowsAndKeepsDividersBetweenRows)
{
    LettersModel model;
    model.setRows(rowsOf("a b c"));
    QWidget body;
    auto* layout = new QVBoxLayout(&body);
    // The stretch is a layout item without a widget, so the column shares its layout with
    // something it did not make.
    layout->addStretch(1);
    int made = 0;
    RowWidgetColumn column(
        &model, &body, layout,
        [&](int row, QWidget* parent) -> QWidget* {
            ++made;
            return new QLabel(*model.rowAt(row), parent);
        },
        [](QWidget* parent) -> QWidget* {
            auto* divider = new QFrame(parent);
            divider->setObjectName(QStringLiteral("divider"));
            return divider;
        });
    // The column builds widgets for the rows already in the model when it is constructed.
    ASSERT_EQ(made, 3);
    const auto shown = [&] {
        QStringList items;
        for (int i = 0; i < layout->count(); ++i) {
            // QLabel derives from QFrame, but a divider is a plain QFrame: the cast fails for it
            // and it reads as "|". The stretch has no widget and adds nothing.
            if (auto* label = qobject_cast<QLabel*>(layout->itemAt(i)->widget())) {
                items.append(label->text());
            } else if (layout->itemAt(i)->widget()) {
                items.append(QStringLiteral("|"));
            }
        }
        return items.join(QLatin1Char(' '));
    };
    EXPECT_EQ(shown(), QStringLiteral("a | b | c"));
    QWidget* b = nullptr;

    // Each step starts from the list the step before left, so their order matters. For example,
    // "b=2 c" to "x b=2 c" makes only x, and the next step only reorders, making none.
    const struct {
        const char* rows;
        const char* shown;
        int made;
    } steps[] = {
        {"a b=2 c", "a | b=2 | c", 1}, {"b=2 c", "b=2 | c", 0}, {"x b=2 c", "x | b=2 | c", 1},
        {"c x b=2", "c | x | b=2", 0}, {"x", "x", 0},           {"", "", 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.rows);
        // The factory holds this counter by reference; setting it to zero leaves only the widgets
        // made by this step.
        made = 0;
        model.setRows(rowsOf(step.rows));
        EXPECT_EQ(shown(), QString::fromLatin1(step.shown));
        EXPECT_EQ(made, step.made);
        // Dividers are not in widgets(): three rows give 3, though the layout then holds five
        // widgets.
        EXPECT_EQ(column.widgets().size(), model.rowCount());
        // Once remade, b keeps its widget while it stays.
        if (const int row = model.rowOf(QStringLiteral("b")); row >= 0) {
            // The first step remakes b for its new value, so the pointer is only recorded there
            // and compared from the second step on. Once b has left the list, rowOf is negative
            // and the old pointer is no longer used.
            if (b) {
                EXPECT_EQ(column.widgetAt(row), b);
            }
            b = column.widgetAt(row);
        }
    }
}

} // namespace
} // namespace vornalis::test
