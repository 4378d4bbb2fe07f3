#include "gui/kit/window_services.h"

namespace vornalis {

namespace {

// Set by the window once it exists (never before main), so a plain global serves.
std::shared_ptr<WindowServices> g_windowServices;

} // namespace

WindowServices* windowServices() { return g_windowServices.get(); }

void installWindowServices(std::shared_ptr<WindowServices> services) { g_windowServices = std::move(services); }

} // namespace vornalis
