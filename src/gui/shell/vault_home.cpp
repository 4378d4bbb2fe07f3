/*
 * Keeps one replaceable factory, from which openVaultHome builds a new screen for the navigator,
 * while returnToVaultScreen unwinds to one already there.
 */
#include "gui/shell/vault_home.h"

#include "gui/shell/navigator.h"
#include "gui/shell/root_view.h"

namespace vornalis {

namespace {

// A local static exists from its first use, so installing depends on no start-up order between
// files.
VaultHomeFactory& installedVaultHome()
{
    static VaultHomeFactory make;
    return make;
}

} // namespace

void installVaultHome(VaultHomeFactory make) { installedVaultHome() = std::move(make); }

void openVaultHome(VaultScreenOptions options)
{
    if (const VaultHomeFactory& make = installedVaultHome()) {
        navigateTo(make(options));
    }
}

void returnToVaultScreen(Screen* from)
{
    Navigator* navigator = from != nullptr ? from->navigator() : windowNavigator();
    if (navigator != nullptr) {
        navigator->popUntil([](Screen* screen) { return screen->isVaultHome(); });
    }
}

} // namespace vornalis
