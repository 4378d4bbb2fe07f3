#pragma once
// The desktop may give a window the keyboard while a pop-up is still open (the name completion of
// the desktop's file dialog, which goes away with the dialog): Qt then takes no window for the
// active one, for as long as the program runs, or until the window loses the keyboard and gets it
// back. Meanwhile the keys still reach the window's controls, but none shows the focus nor tells
// assistive technologies that it has it: a question's buttons are pressed unseen.
class QWidget;

namespace vornalis {

// From now on, once no pop-up is open, `window` is taken for the active window whenever the desktop
// gives it the keyboard.
void followDesktopActivation(QWidget* window);

} // namespace vornalis
