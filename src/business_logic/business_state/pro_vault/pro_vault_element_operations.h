#pragma once
// The element operations of an organisation vault, as the stories call them, over its
// orchestrator; and the finder that gives them for the organisation vaults of the vault list.
#include "business_logic/business_state/neighbours/vault_element_operations.h"

#include <memory>

namespace vornalis {

class ProVaultOrchestrator;

std::shared_ptr<VaultElementOperations> proVaultElementOperations(std::shared_ptr<ProVaultOrchestrator> vault);

// Organisation vaults only: nullptr for a personal vault's index.
class ProVaultElementOperationsFinder : public VaultElementOperationsFinder {
public:
    std::shared_ptr<VaultElementOperations> operationsOf(std::int64_t index, bool isPro) const override;
};

} // namespace vornalis
