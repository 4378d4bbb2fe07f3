#pragma once
// The personal engine's calls into the personal shared vaults: the registry refresh, the clean-up
// of dropped ones and one synchronisation pass. The trusted-contact calls keep the behaviour of a
// vault without contacts until their subsystem takes them over.
#include "business_logic/business_state/neighbours/shared_vault_services.h"

namespace vornalis {

class PersoSharedVaultServices : public NoSharedVaultServices {
public:
    QCoro::Task<void> refreshSharedVaultList(std::shared_ptr<PersoVaultOrchestrator> vault) override;
    QCoro::Task<void> cleanUpRemovedSharedVaults(std::shared_ptr<PersoVaultOrchestrator> vault) override;
    QCoro::Task<bool> synchronizeSharedVault(std::shared_ptr<PersoVaultOrchestrator> vault,
                                             std::shared_ptr<PersoSharedVault> sharedVault) override;
    QCoro::Task<QString> createSharedVault(std::shared_ptr<PersoVaultOrchestrator> vault, QString name,
                                           QString userName) override;
};

} // namespace vornalis
