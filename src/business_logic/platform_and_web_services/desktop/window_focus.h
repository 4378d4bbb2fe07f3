#pragma once
// Brings the application's window to the front (browser set-up and unlock requests, links).
#include <QCoroTask>

namespace vornalis {

// Shows the window (also from the tray), then gives it the focus; nothing while no window exists.
QCoro::Task<void> focusAppWindow();

} // namespace vornalis
