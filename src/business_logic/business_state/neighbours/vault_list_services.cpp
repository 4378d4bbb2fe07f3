/*
 * Keeps the stored raw list, the map from index to personal orchestrator and the published
 * descriptions in step. Loading and adding both change the raw list first, then the map, and
 * publish last, so that whoever reacts to a new personal description can already find its
 * orchestrator.
 */
#include "business_logic/business_state/neighbours/vault_list_services.h"

#include "business_logic/business_state/perso_vault/perso_storage.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"

namespace vornalis {

QCoro::Task<void> InMemoryVaultList::persistRawVaultList() { co_await perso_storage::persistVaultList(m_rawVaultList); }

void InMemoryVaultList::recomputeState()
{
    QList<VaultPublicDescription> shown;
    for (const auto& perso : m_rawVaultList.persoVaultList) {
        shown.append(VaultPublicDescription(perso));
    }
    for (const auto& pro : m_rawVaultList.proVaultList) {
        shown.append(VaultPublicDescription(pro));
    }
    setValue(std::move(shown));
}

std::shared_ptr<PersoVaultOrchestrator> InMemoryVaultList::personalVault(std::int64_t index) const
{
    auto it = m_persoVaults.find(index);
    return it == m_persoVaults.end() ? nullptr : it->second;
}

void InMemoryVaultList::registerPersoVault(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    // Read before the move below, which leaves the pointer empty.
    const std::int64_t index = vault->vaultIndex();
    m_persoVaults[index] = std::move(vault);
}

bool InMemoryVaultList::isVaultNameTaken(const QString& name) const
{
    return std::any_of(m_rawVaultList.persoVaultList.begin(), m_rawVaultList.persoVaultList.end(),
                       [&](const PersoVaultPublicDescription& description) { return description.name == name; });
}

QCoro::Task<std::int64_t> InMemoryVaultList::getNextVaultIndex()
{
    // With a next index of 3 and files left for 3 and 4, this stops at 5. The advance stays in
    // memory until the list is next written.
    while (perso_storage::hasFilesOfVault(m_rawVaultList.nextVaultIndex)) {
        ++m_rawVaultList.nextVaultIndex;
    }
    co_return m_rawVaultList.nextVaultIndex;
}

QCoro::Task<void> InMemoryVaultList::addPersoVault(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    auto list = m_rawVaultList.persoVaultList;
    list.append(vault->description());
    m_rawVaultList = m_rawVaultList.withPersoVaultList(list).withNextVaultIndex(vault->vaultIndex() + 1);
    co_await persistRawVaultList();
    registerPersoVault(vault);
    recomputeState();
}

QCoro::Task<void> InMemoryVaultList::revokeAndDeleteProVault(std::int64_t, bool)
{
    // The co_return below is never reached, but it makes this a coroutine: the exception is kept
    // in the task and rethrown where it is awaited, not at the call.
    throw std::logic_error("Organisation vaults are not handled by this vault list");
    co_return;
}

QCoro::Task<void> InMemoryVaultList::load()
{
    m_rawVaultList = co_await perso_storage::readVaultList();
    for (const auto& description : m_rawVaultList.persoVaultList) {
        // An index that already has an orchestrator keeps it, so loading again does not replace an
        // object others may hold.
        if (!personalVault(description.index)) {
            registerPersoVault(PersoVaultOrchestrator::create(description));
        }
    }
    recomputeState();
}

} // namespace vornalis
