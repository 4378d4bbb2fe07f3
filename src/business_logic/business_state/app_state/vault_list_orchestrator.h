#pragma once
// The registry of the vaults known on this device. Its published value is the list of vault
// descriptions (personal ones, then organisation ones); behind it are the persisted vault list and
// one orchestrator per vault index. Orchestrators are registered at start-up and when a vault is
// created, and are never removed during a run: the orchestrator of a removed vault stays, locked,
// while the published list no longer shows it.
//
// The process has one registry, `vaultListOrchestrator()`, created on first use; start-up installs
// it as the engines' vault-list service.
#include "business_logic/business_state/cascade_value_notifier.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/external_models/vault_list.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vornalis {

class PersoVaultOrchestrator;

class VaultListOrchestrator : public VaultListServices, public CascadeValueNotifier<QList<VaultPublicDescription>> {
public:
    VaultListOrchestrator();

    // --- The persisted list
    const PersistableVaultList& rawVaultList() const override { return m_rawVaultList; }
    // Replaces the list in memory; nobody is notified until recomputeState.
    void setRawVaultList(PersistableVaultList list) override { m_rawVaultList = std::move(list); }
    QCoro::Task<void> persistRawVaultList() override;
    // Publishes the personal descriptions followed by the organisation ones. Listeners are told on
    // every call, even when the list is the same.
    void recomputeState() override;

    // --- Personal vaults
    std::shared_ptr<PersoVaultOrchestrator> personalVault(std::int64_t index) const override;
    // Registers the orchestrator under its index; one already there is replaced in its place.
    void registerPersoVault(std::shared_ptr<PersoVaultOrchestrator> vault) override;
    // Every registered personal orchestrator, in the order of registration.
    std::vector<std::shared_ptr<PersoVaultOrchestrator>> persoVaults() const;
    bool isVaultNameTaken(const QString& name) const override;
    QCoro::Task<std::int64_t> getNextVaultIndex() override;
    QCoro::Task<void> addPersoVault(std::shared_ptr<PersoVaultOrchestrator> vault) override;

    // --- Organisation vaults
    std::shared_ptr<ProVaultOrchestrator> proVault(std::int64_t index) const override;
    void registerProVault(std::shared_ptr<ProVaultOrchestrator> vault) override;
    std::vector<std::shared_ptr<ProVaultOrchestrator>> proVaults() const override;
    // The server's configuration refresh, the orchestrator told of a new address; publishes.
    QCoro::Task<void> updateProVaultConfig(std::int64_t index) override;

    // Locks every unlocked vault: the personal ones in the order of registration, then the
    // organisation ones one after the other, but those `leaveOpen` names.
    QCoro::Task<void> lockAll(std::function<bool(const ProVaultOrchestrator&)> leaveOpen = nullptr);

    // Forgets every vault and publishes the empty list (tests).
    void resetForTests();
    // Drops every vault engine (the process is ending): their files are already written.
    void releaseVaults();

private:
    PersistableVaultList m_rawVaultList;
    std::vector<std::pair<std::int64_t, std::shared_ptr<PersoVaultOrchestrator>>> m_persoVaults;
    std::vector<std::pair<std::int64_t, std::shared_ptr<ProVaultOrchestrator>>> m_proVaults;
};

// The process's registry.
VaultListOrchestrator& vaultListOrchestrator();
std::shared_ptr<VaultListOrchestrator> sharedVaultListOrchestrator();

// --- Lookups by vault index
std::shared_ptr<PersoVaultOrchestrator> personalVault(std::int64_t index);
// Also the orchestrator of a vault removed during this run (locked); nullptr for an unknown index.
std::shared_ptr<ProVaultOrchestrator> proVault(std::int64_t index);
// The first published description with that index, of either kind.
std::optional<VaultPublicDescription> vaultDTOWithId(std::int64_t index);
// A personal vault shows its name; an organisation vault its organisation's name, " - " and the
// e-mail address.
QString vaultDisplayName(const VaultPublicDescription& description);
// The display name of the first published description with that index; "" when none.
QString vaultNameWithId(std::int64_t index);

// --- Values derived from the current vault and the registry
// The current vault's published description of its kind; none without current vault or when it
// is not listed.
CascadeValueNotifier<std::optional<VaultPublicDescription>>& currentVaultDescriptionState();
// Its display name ("" without description).
CascadeValueNotifier<QString>& currentVaultNameState();

// --- The current personal vault
// The synchronisation identifier of the current personal vault while its content is loaded.
std::optional<QString> getCurrentPersoVaultSyncId();

// --- The organisation vault to open once it is set up
// None until set; never reset during a run.
ValueNotifier<std::optional<std::int64_t>>& initialProVaultIndexNotifier();
void setInitialProVaultIndex(std::int64_t index);
// The listed organisation description of the index set above, or none. The vault-list screen
// calls it when it is built and each time the index changes, and opens what it answers.
std::optional<ProVaultPublicDescription> initialProVault();

} // namespace vornalis
