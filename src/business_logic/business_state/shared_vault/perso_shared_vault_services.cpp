/*
 * Forwards the personal engine's shared vault calls and keeps no state of its own. List refresh,
 * clean-up and creation go to SharedVaultMethods together with the parent vault, while a
 * synchronisation pass goes straight to the shared vault object. Each call awaits its target, so
 * an exception thrown there reaches the caller.
 */
#include "business_logic/business_state/shared_vault/perso_shared_vault_services.h"

#include "business_logic/business_state/shared_vault/perso_shared_vault_orchestrator.h"
#include "business_logic/business_state/shared_vault/shared_vault_methods.h"

#include <stdexcept>

namespace vornalis {

QCoro::Task<void> PersoSharedVaultServices::refreshSharedVaultList(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    co_await SharedVaultMethods::refreshSharedVaultList(vault);
}

QCoro::Task<void> PersoSharedVaultServices::cleanUpRemovedSharedVaults(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    co_await SharedVaultMethods::cleanUpRemovedSharedVaults(vault);
}

QCoro::Task<bool> PersoSharedVaultServices::synchronizeSharedVault(std::shared_ptr<PersoVaultOrchestrator>,
                                                                   std::shared_ptr<PersoSharedVault> sharedVault)
{
    // The cast gives null for a null pointer as well as for another PersoSharedVault
    // implementation, and both end in the logic_error. The parent vault is not needed, since the
    // orchestrator carries its own credentials.
    auto orchestrator = std::dynamic_pointer_cast<PersoSharedVaultOrchestrator>(sharedVault);
    if (!orchestrator) {
        throw std::logic_error("Not a personal shared vault of this engine");
    }
    const bool revoked = co_await orchestrator->synchronizeSharedVault();
    co_return revoked;
}

QCoro::Task<QString> PersoSharedVaultServices::createSharedVault(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                 QString name, QString userName)
{
    auto creating = SharedVaultMethods::createSharedVault(vault, name, userName);
    const QString elementId = co_await std::move(creating);
    co_return elementId;
}

} // namespace vornalis
