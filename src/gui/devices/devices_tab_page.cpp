#include "gui/vaults/vaults.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "gui/devices/device_lists.h"

namespace vornalis {

// The open vault's devices: those that synchronise a personal vault, or those an organisation
// authorised.
VaultTabPageFactory devicesTabPage()
{
    return [](QWidget* parent) -> QWidget* {
        const std::optional<CurrentVault> vault = currentVault().value();
        if (vault && vault->isPro) {
            return new ProDeviceListView(parent);
        }
        return new PersoDeviceListView(parent);
    };
}

} // namespace vornalis
