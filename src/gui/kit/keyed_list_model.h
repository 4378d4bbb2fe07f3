#pragma once
// A flat list model whose rows are known by a key: handed a new list, it tells its views only what
// changed (rows removed, moved, inserted, or changed in place), never a reset, and moves as few rows
// as it can, so that a view keeps what it built for the rows that stay.
#include "gui/kit/longest_increasing.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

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
        const QStringList nextKeys = identitiesOf(next);
        QHash<QString, int> nextPosition;
        for (int row = 0; row < next.size(); ++row) {
            nextPosition.insert(nextKeys[row], row);
        }
        // What left the list goes first, a run of neighbours at a time.
        QStringList keys = identitiesOf(m_rows);
        for (int last = int(m_rows.size()) - 1; last >= 0; --last) {
            if (nextPosition.contains(keys[last])) {
                continue;
            }
            int first = last;
            while (first > 0 && !nextPosition.contains(keys[first - 1])) {
                --first;
            }
            beginRemoveRows({}, first, last);
            m_rows.remove(first, last - first + 1);
            keys.remove(first, last - first + 1);
            endRemoveRows();
            last = first;
        }
        // The longest run of rows already in their new order stays where it is; every other row moves
        // once, or comes in, right after the row it follows in the new order.
        QList<int> positions;
        positions.reserve(keys.size());
        for (const QString& key : keys) {
            positions.append(nextPosition.value(key));
        }
        const QList<bool> kept = longestIncreasing(positions);
        QSet<QString> staying;
        for (int row = 0; row < keys.size(); ++row) {
            if (kept[row]) {
                staying.insert(keys[row]);
            }
        }
        for (int row = 0; row < next.size(); ++row) {
            const QString& key = nextKeys[row];
            const int place = row == 0 ? 0 : int(keys.indexOf(nextKeys[row - 1])) + 1;
            int at = int(keys.indexOf(key));
            if (at < 0) {
                beginInsertRows({}, place, place);
                m_rows.insert(place, next[row]);
                keys.insert(place, key);
                endInsertRows();
                continue;
            }
            if (!staying.contains(key) && at != place) {
                // A move's destination counts the rows before the move; the row then lands before it.
                const int to = at < place ? place - 1 : place;
                beginMoveRows({}, at, at, {}, place);
                m_rows.move(at, to);
                keys.move(at, to);
                endMoveRows();
                at = to;
            }
            if (!(m_rows[at] == next[row])) {
                m_rows[at] = next[row];
                Q_EMIT dataChanged(index(at), index(at));
            }
        }
    }

protected:
    virtual QString keyOf(const Row& row) const = 0;

private:
    // The rows' keys, a key shown again told apart by how many times it showed before.
    QStringList identitiesOf(const QList<Row>& rows) const
    {
        QStringList identities;
        identities.reserve(rows.size());
        QHash<QString, int> seen;
        for (const Row& row : rows) {
            const QString key = keyOf(row);
            const int before = seen.value(key);
            seen.insert(key, before + 1);
            identities.append(before == 0 ? key : key + QChar(0) + QString::number(before));
        }
        return identities;
    }

    QList<Row> m_rows;
};

} // namespace vornalis
