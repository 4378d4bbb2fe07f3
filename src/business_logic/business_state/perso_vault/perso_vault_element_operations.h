#pragma once
// The element operations of a personal vault, as the stories call them, over its orchestrator;
// and the finder that gives them for the personal vaults of the vault list.
#include "business_logic/business_state/neighbours/vault_element_operations.h"

#include <memory>

namespace vornalis {

class PersoVaultOrchestrator;

std::shared_ptr<VaultElementOperations> persoVaultElementOperations(std::shared_ptr<PersoVaultOrchestrator> vault);

// Personal vaults from the vault list; organisation vaults from `proFinder` when one is given.
class AppVaultElementOperationsFinder : public VaultElementOperationsFinder {
public:
    explicit AppVaultElementOperationsFinder(std::shared_ptr<VaultElementOperationsFinder> proFinder = nullptr)
        : m_proFinder(std::move(proFinder))
    {
    }
    std::shared_ptr<VaultElementOperations> operationsOf(std::int64_t index, bool isPro) const override;

private:
    std::shared_ptr<VaultElementOperationsFinder> m_proFinder;
};

} // namespace vornalis
