/*
 * Forwards the shared stories' requests to the organisation vault engine. An unlock gets a new
 * ProAuthenticationProcess each time, while the other calls look up the orchestrator by index on
 * each call, so this class keeps no state of its own.
 */
#include "business_logic/stories/pro_vault/pro_vault_engine_services.h"

#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/stories/pro_vault/pro_authentication_process.h"

#include <stdexcept>

namespace vornalis {

QCoro::Task<bool> ProVaultEngineServices::createOrUnlockProVault(ProVaultUnlockRequest request)
{
    // The local pointer holds the process in the coroutine frame until its unlock has finished.
    const std::shared_ptr<ProAuthenticationProcess> process = ProAuthenticationProcess::create(std::move(request));
    co_return co_await process->createOrUnlockProVault();
}

QCoro::Task<void> ProVaultEngineServices::updateMasterPassword(std::int64_t vaultIndex, QString newPassword)
{
    // Held by a local so that the orchestrator outlives the wait even if the vault is unregistered
    // meanwhile.
    const std::shared_ptr<ProVaultOrchestrator> vault = requireProVault(vaultIndex);
    co_await vault->updateMasterPassword(newPassword);
}

QCoro::Task<bool> ProVaultEngineServices::checkAuthorizationWithBiometry(std::int64_t vaultIndex, QString promptTitle,
                                                                         QString cancelLabel)
{
    const std::shared_ptr<ProVaultOrchestrator> vault = requireProVault(vaultIndex);
    co_return co_await vault->checkAuthorizationWithBiometry(promptTitle, cancelLabel);
}

bool ProVaultEngineServices::checkPassword(std::int64_t vaultIndex, const QString& password)
{
    // Synchronous, so the temporary pointer lasts long enough.
    return requireProVault(vaultIndex)->checkPassword(password);
}

QCoro::Task<void> ProVaultEngineServices::setupAuthenticationWithoutBiometrics(std::int64_t vaultIndex)
{
    const std::shared_ptr<ProVaultOrchestrator> vault = requireProVault(vaultIndex);
    co_await vault->setupAuthenticationWithoutBiometrics();
}

} // namespace vornalis
