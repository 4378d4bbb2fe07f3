// The install/get pairs of the interfaces to neighbouring subsystems, all over the one service
// locator: a missing installation is a MissingServiceException naming the interface.
#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/browser_extension_broadcast.h"
#include "business_logic/business_state/neighbours/shared_vault_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/services/service_locator.h"

#include <stdexcept>

namespace vornalis {

VaultListServices& vaultListServices() { return ServiceLocator::instance().get<VaultListServices>(); }
std::shared_ptr<PersoVaultOrchestrator> requirePersonalVault(std::int64_t index)
{
    auto vault = vaultListServices().personalVault(index);
    if (!vault) {
        throw std::logic_error("No personal vault under this index");
    }
    return vault;
}
void installVaultListServices(std::shared_ptr<VaultListServices> services)
{
    ServiceLocator::instance().install<VaultListServices>(std::move(services));
}

SharedVaultServices& sharedVaultServices() { return ServiceLocator::instance().get<SharedVaultServices>(); }
void installSharedVaultServices(std::shared_ptr<SharedVaultServices> services)
{
    ServiceLocator::instance().install<SharedVaultServices>(std::move(services));
}

AppStateServices& appStateServices() { return ServiceLocator::instance().get<AppStateServices>(); }
void installAppStateServices(std::shared_ptr<AppStateServices> services)
{
    ServiceLocator::instance().install<AppStateServices>(std::move(services));
}

BrowserExtensionBroadcast& browserExtensionBroadcast()
{
    return ServiceLocator::instance().get<BrowserExtensionBroadcast>();
}
void installBrowserExtensionBroadcast(std::shared_ptr<BrowserExtensionBroadcast> broadcast)
{
    ServiceLocator::instance().install<BrowserExtensionBroadcast>(std::move(broadcast));
}

} // namespace vornalis
