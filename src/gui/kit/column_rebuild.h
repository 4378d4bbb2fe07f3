#pragma once
// Screens that redraw a column from observable values: emptying it, then showing what was added at
// once (so that the keyboard focus can land on it without waiting for the next turn of the loop).
class QLayout;
class QWidget;

namespace vornalis {

// Hides and schedules for deletion every direct child of `body`, and empties `layout`.
void clearColumn(QWidget* body, QLayout* layout);
// Shows the direct children of `body` that nobody hid on purpose.
void showNewChildren(QWidget* body);

} // namespace vornalis
