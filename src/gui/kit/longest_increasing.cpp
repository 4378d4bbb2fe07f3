/*
 * Finds a longest strictly increasing run by binary search over the best endings so far, then
 * follows the back links from its last item.
 */
#include "gui/kit/longest_increasing.h"

#include <algorithm>

namespace vornalis {

QList<bool> longestIncreasing(const QList<int>& positions)
{
    QList<int> tails; // tails[k]: the index in `positions` ending the best run of length k + 1
    QList<int> previous(positions.size(), -1);
    for (int i = 0; i < positions.size(); ++i) {
        if (positions[i] < 0) {
            continue;
        }
        // For positions 2, 0, 1 the tails go [0], [1], [1, 2], so the items at indexes 1 and 2 are
        // kept.
        const auto at = std::lower_bound(tails.begin(), tails.end(), positions[i],
                                         [&](int index, int value) { return positions[index] < value; });
        const int length = int(at - tails.begin());
        previous[i] = length > 0 ? tails[length - 1] : -1;
        if (at == tails.end()) {
            tails.append(i);
        } else {
            *at = i;
        }
    }
    QList<bool> kept(positions.size(), false);
    for (int i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = previous[i]) {
        kept[i] = true;
    }
    return kept;
}

} // namespace vornalis
