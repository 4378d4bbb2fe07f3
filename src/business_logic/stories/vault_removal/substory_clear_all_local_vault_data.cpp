/*
 * Passes the vault index to perso_storage, which does the erasing, and finishes when that has
 * finished.
 */
#include "business_logic/stories/vault_removal/substory_clear_all_local_vault_data.h"

#include "business_logic/business_state/perso_vault/perso_storage.h"

namespace vornalis {

QCoro::Task<void> subStoryClearAllLocalVaultData(std::int64_t vaultIndex)
{
    co_await perso_storage::clearAllLocalVaultData(vaultIndex);
}

} // namespace vornalis
