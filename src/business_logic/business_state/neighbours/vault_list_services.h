#pragma once
// The vault list as the vault engines use it: the persisted list of vaults, the map from vault
// index to orchestrator, and the published list of descriptions. VaultListOrchestrator
// (business_state/app_state/vault_list_orchestrator.h) implements it.
#include "business_logic/external_models/vault_list.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace vornalis {

class AutolockedVault;
class PersoVaultOrchestrator;
class ProVaultOrchestrator;

class VaultListServices {
public:
    virtual ~VaultListServices() = default;

    virtual const PersistableVaultList& rawVaultList() const = 0;
    // Replaces the list in memory without notifying anybody.
    virtual void setRawVaultList(PersistableVaultList list) = 0;
    // Writes the list in memory to the vault-list file.
    virtual QCoro::Task<void> persistRawVaultList() = 0;
    // Publishes the personal descriptions followed by the organisation ones.
    virtual void recomputeState() = 0;

    // The personal orchestrator registered under the index, or nullptr.
    virtual std::shared_ptr<PersoVaultOrchestrator> personalVault(std::int64_t index) const = 0;
    virtual void registerPersoVault(std::shared_ptr<PersoVaultOrchestrator> vault) = 0;
    // The orchestrator of either kind under the index, seen as its automatic lock, or nullptr.
    virtual std::shared_ptr<AutolockedVault> autolockedVault(std::int64_t index, bool isPro) const;
    // Exactly this name on a personal description (organisation vaults are not looked at).
    virtual bool isVaultNameTaken(const QString& name) const = 0;
    // The next index, moved past every index whose files still exist; reserves nothing.
    virtual QCoro::Task<std::int64_t> getNextVaultIndex() = 0;
    // Appends the description, moves the next index past it, writes the list, registers the
    // orchestrator and publishes.
    virtual QCoro::Task<void> addPersoVault(std::shared_ptr<PersoVaultOrchestrator> vault) = 0;

    // The organisation orchestrator registered under the index (also after its vault was removed
    // from the list), or nullptr.
    virtual std::shared_ptr<ProVaultOrchestrator> proVault(std::int64_t index) const = 0;
    // Registers the orchestrator under its index; one already there is replaced in its place.
    virtual void registerProVault(std::shared_ptr<ProVaultOrchestrator> vault) = 0;
    // Every registered organisation orchestrator, in the order of registration.
    virtual std::vector<std::shared_ptr<ProVaultOrchestrator>> proVaults() const = 0;
    // Asks the organisation's server for its configuration again and follows a moved server; never
    // fails.
    virtual QCoro::Task<void> updateProVaultConfig(std::int64_t index) = 0;
};

// The process-wide vault list, installed in the service locator (MissingServiceException until then).
VaultListServices& vaultListServices();
// The personal orchestrator registered under the index; none there is a programming error
// (std::logic_error): the callers were handed the index by the list itself.
std::shared_ptr<PersoVaultOrchestrator> requirePersonalVault(std::int64_t index);
void installVaultListServices(std::shared_ptr<VaultListServices> services);

} // namespace vornalis
