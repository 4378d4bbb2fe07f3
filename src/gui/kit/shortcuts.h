#pragma once
// The window's standard shortcuts, for actions the screens already have. Tooltips name them
// (Theme::withShortcut):
//   Ctrl+F  search            the vault screen's search field takes the focus
//   Ctrl+N  new               a new internet account, on the vault screen
//   Ctrl+L  lock              locks the open vault, from any screen above it (RootView)
//   Ctrl+Q  quit              ends the program, as the tray's "Quit" (MainWindow)
//   Ctrl+S  save              a creation or edition form's Save, while it is enabled
// Alt+Left (back) and Escape are RootView's; Escape never locks a vault.
#include <QKeySequence>

namespace vornalis::shortcuts {

inline QKeySequence search() { return QKeySequence(Qt::CTRL | Qt::Key_F); }
inline QKeySequence newAccount() { return QKeySequence(Qt::CTRL | Qt::Key_N); }
inline QKeySequence lock() { return QKeySequence(Qt::CTRL | Qt::Key_L); }
inline QKeySequence quit() { return QKeySequence(Qt::CTRL | Qt::Key_Q); }
inline QKeySequence save() { return QKeySequence(Qt::CTRL | Qt::Key_S); }

} // namespace vornalis::shortcuts
