#pragma once
// Which items of a list stay where they are when the list changes: a list model that keeps the
// longest run of its rows already in their new order moves only the others, each once, and its view
// keeps what it built for every row that stays.
#include <QList>

namespace vornalis {

// Which of `positions` (each an item's position in the new list, or -1 for an item that leaves) to
// keep: a longest increasing run of them, so that the items kept stay in order without any move.
QList<bool> longestIncreasing(const QList<int>& positions);

} // namespace vornalis
