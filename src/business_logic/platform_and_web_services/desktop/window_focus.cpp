/*
 * Shows the installed window before giving it the focus, and completes without an error when none
 * is installed.
 */
#include "business_logic/platform_and_web_services/desktop/window_focus.h"

#include "vornalis_core/platform_interface/desktop_services.h"

namespace vornalis {

QCoro::Task<void> focusAppWindow()
{
    if (AppWindow* window = AppWindow::installed()) {
        window->show();
        window->focus();
    }
    co_return;
}

} // namespace vornalis
