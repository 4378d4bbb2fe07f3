/*
 * Keeps the process-wide launcher, window and file dialogs, each in a slot of its own that install
 * fills and installed reads.
 */
#include "vornalis_core/platform_interface/desktop_services.h"

namespace vornalis {

namespace {
// A static inside a function is built on first use, so an install does not depend on the order in
// which source files are initialised.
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
std::shared_ptr<FileDialogs>& dialogsSlot()
{
    static std::shared_ptr<FileDialogs> dialogs;
    return dialogs;
}
} // namespace

// The slot keeps ownership: the pointer is good only until the next install replaces the object.
UrlLauncher* UrlLauncher::installed() { return launcherSlot().get(); }
// Installing a null pointer empties the slot, and installed() then answers nullptr again.
void UrlLauncher::install(std::shared_ptr<UrlLauncher> launcher) { launcherSlot() = std::move(launcher); }

AppWindow* AppWindow::installed() { return windowSlot().get(); }
void AppWindow::install(std::shared_ptr<AppWindow> window) { windowSlot() = std::move(window); }

FileDialogs* FileDialogs::installed() { return dialogsSlot().get(); }
void FileDialogs::install(std::shared_ptr<FileDialogs> dialogs) { dialogsSlot() = std::move(dialogs); }

} // namespace vornalis
