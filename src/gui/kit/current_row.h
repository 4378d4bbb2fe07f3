#pragma once
// A list's current row is where its keyboard stands, and assistive technologies read it as the
// focused row, whether the list has the keyboard or not. A list set up with
// `keepCurrentRowWithTheFocus` holds a current row only while it has the keyboard (or will have it
// again as soon as its window is active or the menu it opened closes): when the focus goes to
// another control, the row is set aside, and it is the current row again when the focus comes back
// by the keyboard. A click chooses its own row.
#include <QModelIndex>

class QAbstractItemView;

namespace vornalis {

void keepCurrentRowWithTheFocus(QAbstractItemView* view);

// The row the keyboard stands on, or will come back to while the focus is elsewhere.
QModelIndex keyboardRow(const QAbstractItemView* view);
// Makes `row` the row the keyboard stands on (without scrolling to it), now or when the focus
// comes back.
void setKeyboardRow(QAbstractItemView* view, const QModelIndex& row);

} // namespace vornalis
