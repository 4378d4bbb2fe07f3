#include "business_logic/stories/vault_removal/substory_clear_all_local_vault_data.h"

#include "business_logic/business_state/perso_vault/perso_storage.h"

namespace vornalis {

QCoro::Task<void> subStoryClearAllLocalVaultData(std::int64_t vaultIndex)
{
    // Strictly in this order; the first failure ends the erasure and reaches the caller.
    co_await perso_storage::deleteAllSettingsOfVault(vaultIndex);
    co_await perso_storage::unsetupBiometry(vaultIndex);
    co_await perso_storage::deleteAllFilesOfVault(vaultIndex);
    co_await perso_storage::removeBrowserClientsOfVault(vaultIndex);
}

} // namespace vornalis
