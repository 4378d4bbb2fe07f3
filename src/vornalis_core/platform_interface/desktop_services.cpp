#include "vornalis_core/platform_interface/desktop_services.h"

namespace vornalis {

namespace {
std::shared_ptr<UrlLauncher>& launcherSlot()
{
    static std::shared_ptr<UrlLauncher> launcher;
    return launcher;
}
std::shared_ptr<AppWindow>& windowSlot()
{
    static std::shared_ptr<AppWindow> window;
    return window;
}
} // namespace

UrlLauncher* UrlLauncher::installed() { return launcherSlot().get(); }
void UrlLauncher::install(std::shared_ptr<UrlLauncher> launcher) { launcherSlot() = std::move(launcher); }

AppWindow* AppWindow::installed() { return windowSlot().get(); }
void AppWindow::install(std::shared_ptr<AppWindow> window) { windowSlot() = std::move(window); }

} // namespace vornalis
