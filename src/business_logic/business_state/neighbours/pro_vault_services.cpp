/*
 * Reaches the organisation vault engine through the service locator: installation must come before
 * the first get, which otherwise throws MissingServiceException.
 */
#include "business_logic/business_state/neighbours/pro_vault_services.h"

#include "business_logic/services/service_locator.h"

namespace vornalis {

ProVaultServices& proVaultServices() { return ServiceLocator::instance().get<ProVaultServices>(); }
void installProVaultServices(std::shared_ptr<ProVaultServices> services)
{
    ServiceLocator::instance().install<ProVaultServices>(std::move(services));
}

} // namespace vornalis
