#pragma once
// The vault list as the personal vault engine uses it: the persisted list of vaults, the map from
// vault index to personal orchestrator, and the published list of descriptions. The app-wide state
// implements the full vault-list orchestrator on this interface; InMemoryVaultList is the least of
// it: a list held in memory, persisted through the vault-list persistor.
#include "business_logic/external_models/vault_list.h"
#include "business_logic/services/helpers/value_notifier.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>

namespace vornalis {

class PersoVaultOrchestrator;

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
    // Exactly this name on a personal description (organisation vaults are not looked at).
    virtual bool isVaultNameTaken(const QString& name) const = 0;
    // The next index, moved past every index whose files still exist; reserves nothing.
    virtual QCoro::Task<std::int64_t> getNextVaultIndex() = 0;
    // Appends the description, moves the next index past it, writes the list, registers the
    // orchestrator and publishes.
    virtual QCoro::Task<void> addPersoVault(std::shared_ptr<PersoVaultOrchestrator> vault) = 0;
    // Revokes this device from an organisation vault and erases it (the organisation engine's).
    virtual QCoro::Task<void> revokeAndDeleteProVault(std::int64_t index, bool withoutFullAuthentication) = 0;
};

class InMemoryVaultList : public VaultListServices, public ValueNotifier<QList<VaultPublicDescription>> {
public:
    const PersistableVaultList& rawVaultList() const override { return m_rawVaultList; }
    void setRawVaultList(PersistableVaultList list) override { m_rawVaultList = std::move(list); }
    QCoro::Task<void> persistRawVaultList() override;
    void recomputeState() override;
    std::shared_ptr<PersoVaultOrchestrator> personalVault(std::int64_t index) const override;
    void registerPersoVault(std::shared_ptr<PersoVaultOrchestrator> vault) override;
    bool isVaultNameTaken(const QString& name) const override;
    QCoro::Task<std::int64_t> getNextVaultIndex() override;
    QCoro::Task<void> addPersoVault(std::shared_ptr<PersoVaultOrchestrator> vault) override;
    // No organisation engine yet: there is no organisation vault to remove.
    QCoro::Task<void> revokeAndDeleteProVault(std::int64_t index, bool withoutFullAuthentication) override;

    // Reads the persisted list and builds one locked orchestrator per personal vault.
    QCoro::Task<void> load();

private:
    PersistableVaultList m_rawVaultList;
    std::map<std::int64_t, std::shared_ptr<PersoVaultOrchestrator>> m_persoVaults;
};

// The process-wide vault list, installed in the service locator (MissingServiceException until then).
VaultListServices& vaultListServices();
void installVaultListServices(std::shared_ptr<VaultListServices> services);

} // namespace vornalis
