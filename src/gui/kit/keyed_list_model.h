#pragma once
// A flat list model whose rows are known by a key: handed a new list, it tells its views only what
// changed (rows removed, moved, inserted, or changed in place), never a reset, so that a view keeps
// what it built for the rows that stay.
#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

namespace vornalis {

template <typename Row>
class KeyedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    const QList<Row>& rows() const { return m_rows; }
    const Row* rowAt(int row) const { return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr; }
    // The row of that key, or -1.
    int rowOf(const QString& key) const
    {
        for (int row = 0; row < m_rows.size(); ++row) {
            if (keyOf(m_rows[row]) == key) {
                return row;
            }
        }
        return -1;
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    // Takes `next` as the rows, in its order.
    void setRows(const QList<Row>& next)
    {
        QSet<QString> nextKeys;
        for (const Row& row : next) {
            nextKeys.insert(keyOf(row));
        }
        // What left the list goes first, a run of neighbours at a time.
        for (int last = int(m_rows.size()) - 1; last >= 0; --last) {
            if (nextKeys.contains(keyOf(m_rows[last]))) {
                continue;
            }
            int first = last;
            while (first > 0 && !nextKeys.contains(keyOf(m_rows[first - 1]))) {
                --first;
            }
            beginRemoveRows({}, first, last);
            m_rows.remove(first, last - first + 1);
            endRemoveRows();
            last = first;
        }
        // Then, row by row in the new order: brought up from further down, or new.
        for (int row = 0; row < next.size(); ++row) {
            const QString key = keyOf(next[row]);
            int at = -1;
            for (int later = row; later < m_rows.size(); ++later) {
                if (keyOf(m_rows[later]) == key) {
                    at = later;
                    break;
                }
            }
            if (at < 0) {
                beginInsertRows({}, row, row);
                m_rows.insert(row, next[row]);
                endInsertRows();
                continue;
            }
            if (at != row) {
                beginMoveRows({}, at, at, {}, row);
                m_rows.move(at, row);
                endMoveRows();
            }
            if (!(m_rows[row] == next[row])) {
                m_rows[row] = next[row];
                Q_EMIT dataChanged(index(row), index(row));
            }
        }
        // Left over only when a key showed twice.
        if (m_rows.size() > next.size()) {
            beginRemoveRows({}, int(next.size()), int(m_rows.size()) - 1);
            m_rows.resize(next.size());
            endRemoveRows();
        }
    }

protected:
    virtual QString keyOf(const Row& row) const = 0;

private:
    QList<Row> m_rows;
};

} // namespace vornalis
