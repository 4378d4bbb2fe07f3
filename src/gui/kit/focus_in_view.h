#pragma once
// Keeps the control that has the keyboard focus in view on a scrolling page. However a control gets
// the focus (Tab, Return moving on from the field before, a click, the program), the page scrolls
// until the whole control shows with a little room around it: a field is never typed into behind a
// bar pinned under the page or below its visible part. After a click the page waits for the button
// to be released, so that nothing moves away from under the pointer before its click ends.
class QScrollArea;
class QWidget;

namespace vornalis {

// Watches the focus for `area`'s content, as long as `area` lives.
void keepFocusInView(QScrollArea* area);
// Scrolls `area` (as little as it can) until `widget`, inside its content, shows whole with
// `margin` pixels of room above and below; a widget taller than the area shows its top.
void scrollIntoView(QScrollArea* area, QWidget* widget, int margin);

} // namespace vornalis
