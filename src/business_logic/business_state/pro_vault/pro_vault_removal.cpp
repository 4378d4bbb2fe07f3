/*
 * Locks the vault's orchestrator if one is registered, clears the index's local data, and then
 * saves the vault list without that index.
 */
#include "business_logic/business_state/pro_vault/pro_vault_removal.h"

#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_storage.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"

namespace vornalis {

QCoro::Task<void> deleteProVaultFromVaultListAndLocalData(std::int64_t vaultIndex)
{
    VaultListServices& list = vaultListServices();
    if (std::shared_ptr<ProVaultOrchestrator> vault = list.proVault(vaultIndex)) {
        co_await vault->lock();
    }
    co_await perso_storage::clearAllLocalVaultData(vaultIndex);
    // Read after the awaits above, so the copy starts from the list as it stands now. An index
    // that is not in it leaves the entries unchanged.
    QList<ProVaultPublicDescription> kept;
    for (const ProVaultPublicDescription& description : list.rawVaultList().proVaultList) {
        if (description.index != vaultIndex) {
            kept.append(description);
        }
    }
    list.setRawVaultList(list.rawVaultList().withProVaultList(kept));
    co_await list.persistRawVaultList();
    list.recomputeState();
}

} // namespace vornalis
