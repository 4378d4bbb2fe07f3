/*
 * Keeps the raw vault list that is saved to storage, the list derived from it for the screens, and
 * the registered vault engines of both kinds. Changing the raw list publishes nothing: that takes
 * a call of recomputeState. Lookups of engines go through the registries, while descriptions,
 * names and the initial organisation vault are read from the published list, so they see an entry
 * after the recompute. The current vault's description and name are values derived in turn from
 * the current vault and that list.
 */
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/pro_vault_refresh.h"
#include "business_logic/business_state/perso_vault/perso_storage.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/services/error_reporter.h"

#include <algorithm>
#include <stdexcept>

namespace vornalis {

VaultListOrchestrator::VaultListOrchestrator() : CascadeValueNotifier<QList<VaultPublicDescription>>({}) {}

QCoro::Task<void> VaultListOrchestrator::persistRawVaultList()
{
    co_await perso_storage::persistVaultList(m_rawVaultList);
}

void VaultListOrchestrator::recomputeState()
{
    QList<VaultPublicDescription> shown;
    shown.reserve(m_rawVaultList.persoVaultList.size() + m_rawVaultList.proVaultList.size());
    // Personal vaults come first, then organisation vaults, each in the order of the raw list; a
    // search by index alone meets them in this order.
    for (const auto& perso : m_rawVaultList.persoVaultList) {
        shown.append(VaultPublicDescription(perso));
    }
    for (const auto& pro : m_rawVaultList.proVaultList) {
        shown.append(VaultPublicDescription(pro));
    }
    // A new list every time: the screens are told even when it equals the former one.
    setValueSilently(std::move(shown));
    notifyListeners();
}

std::shared_ptr<PersoVaultOrchestrator> VaultListOrchestrator::personalVault(std::int64_t index) const
{
    for (const auto& [registered, vault] : m_persoVaults) {
        if (registered == index) {
            return vault;
        }
    }
    return nullptr;
}

void VaultListOrchestrator::registerPersoVault(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    const std::int64_t index = vault->vaultIndex();
    for (auto& [registered, present] : m_persoVaults) {
        if (registered == index) {
            // Replaced in place, so one index has one engine and keeps its position; whoever still
            // holds the former engine keeps it alive.
            present = std::move(vault);
            return;
        }
    }
    m_persoVaults.emplace_back(index, std::move(vault));
}

std::vector<std::shared_ptr<PersoVaultOrchestrator>> VaultListOrchestrator::persoVaults() const
{
    // A snapshot holding shares of the engines: the registry may change while a caller goes
    // through it, even across awaits.
    std::vector<std::shared_ptr<PersoVaultOrchestrator>> vaults;
    vaults.reserve(m_persoVaults.size());
    for (const auto& [index, vault] : m_persoVaults) {
        vaults.push_back(vault);
    }
    return vaults;
}

bool VaultListOrchestrator::isVaultNameTaken(const QString& name) const
{
    // Exact, case-sensitive comparison with the personal vaults; organisation vaults have no part
    // in it.
    return std::any_of(m_rawVaultList.persoVaultList.begin(), m_rawVaultList.persoVaultList.end(),
                       [&](const PersoVaultPublicDescription& description) { return description.name == name; });
}

QCoro::Task<std::int64_t> VaultListOrchestrator::getNextVaultIndex()
{
    // A prefix test on "vault<index>": an index is never handed out while a file of that vault is
    // left behind (and index 1 is also passed over while a file of vault 12 exists). The raised
    // value is kept in memory only.
    while (
        VornalisFiles::hasFileStartingWith(QStringLiteral("vault") + QString::number(m_rawVaultList.nextVaultIndex))) {
        // With files of vaults 3 and 4 left behind, no others, and 3 as the next index, the loop
        // stops at 5.
        ++m_rawVaultList.nextVaultIndex;
    }
    // Nothing is reserved: a second call before the vault is added or has a file returns the same
    // index.
    co_return m_rawVaultList.nextVaultIndex;
}

QCoro::Task<void> VaultListOrchestrator::addPersoVault(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    const PersoVaultPublicDescription description = vault->description();
    auto personal = m_rawVaultList.persoVaultList;
    personal.append(description);
    // The next index follows the vault just added: adding vault 5 sets it to 6.
    m_rawVaultList = m_rawVaultList.withPersoVaultList(std::move(personal)).withNextVaultIndex(description.index + 1);
    co_await persistRawVaultList();
    // After the save and before the recompute, so that a screen told of the new entry already
    // finds its engine.
    registerPersoVault(std::move(vault));
    recomputeState();
}

std::shared_ptr<ProVaultOrchestrator> VaultListOrchestrator::proVault(std::int64_t index) const
{
    for (const auto& [registered, vault] : m_proVaults) {
        if (registered == index) {
            return vault;
        }
    }
    return nullptr;
}

void VaultListOrchestrator::registerProVault(std::shared_ptr<ProVaultOrchestrator> vault)
{
    const std::int64_t index = vault->vaultIndex();
    for (auto& [registered, present] : m_proVaults) {
        if (registered == index) {
            present = std::move(vault);
            return;
        }
    }
    m_proVaults.emplace_back(index, std::move(vault));
}

std::vector<std::shared_ptr<ProVaultOrchestrator>> VaultListOrchestrator::proVaults() const
{
    std::vector<std::shared_ptr<ProVaultOrchestrator>> vaults;
    vaults.reserve(m_proVaults.size());
    for (const auto& [index, vault] : m_proVaults) {
        vaults.push_back(vault);
    }
    return vaults;
}

QCoro::Task<void> VaultListOrchestrator::updateProVaultConfig(std::int64_t index)
{
    const std::shared_ptr<ProVaultOrchestrator> vault = proVault(index);
    if (!vault) {
        co_return;
    }
    auto refreshing = subStoryUpdateProVaultConfig(refreshTargetOf(vault));
    co_await std::move(refreshing);
    // Needed even though the refresh recomputes after a full success: when the new server fails
    // after a move, the refresh returns with the new address saved but not published.
    recomputeState();
}

QCoro::Task<void> VaultListOrchestrator::lockAll(std::function<bool(const ProVaultOrchestrator&)> leaveOpen)
{
    addLog(QStringLiteral("lockAll"));
    // Personal locks are synchronous; the list is taken first, since a lock's listeners may run
    // anything.
    for (const auto& vault : persoVaults()) {
        if (vault->isUnlocked()) {
            vault->lock();
        }
    }
    for (const auto& vault : proVaults()) {
        // The exemption is asked for unlocked organisation vaults alone, and an empty function
        // exempts none. Each lock finishes before the next vault is tested, so one that was locked
        // meanwhile is skipped.
        if (vault->isUnlocked() && !(leaveOpen && leaveOpen(*vault))) {
            co_await vault->lock();
        }
    }
}

void VaultListOrchestrator::resetForTests()
{
    // Emptied first, because releaseVaults publishes whatever the raw list holds.
    m_rawVaultList = PersistableVaultList::empty();
    releaseVaults();
}

void VaultListOrchestrator::releaseVaults()
{
    // Drops the registry's shares; an engine held elsewhere lives on. The raw list is left alone,
    // so its entries are still published.
    m_persoVaults.clear();
    m_proVaults.clear();
    recomputeState();
}

// The reference stays valid after the temporary pointer is gone, because the static registry holds
// its own share.
VaultListOrchestrator& vaultListOrchestrator() { return *sharedVaultListOrchestrator(); }

std::shared_ptr<VaultListOrchestrator> sharedVaultListOrchestrator()
{
    // Lives until the process ends: values derived from it are never rebuilt.
    static const auto registry = std::make_shared<VaultListOrchestrator>();
    return registry;
}

std::shared_ptr<PersoVaultOrchestrator> personalVault(std::int64_t index)
{
    return vaultListOrchestrator().personalVault(index);
}

std::shared_ptr<ProVaultOrchestrator> proVault(std::int64_t index) { return vaultListOrchestrator().proVault(index); }

std::optional<VaultPublicDescription> vaultDTOWithId(std::int64_t index)
{
    // Looks at the index alone and returns the first match, whatever its kind.
    for (const VaultPublicDescription& description : vaultListOrchestrator().value()) {
        if (description.index() == index) {
            return description;
        }
    }
    return std::nullopt;
}

QString vaultDisplayName(const VaultPublicDescription& description)
{
    // An organisation vault shows as its name, a dash and the email; whatever is not one is taken
    // to be personal.
    if (const auto* pro = description.pro()) {
        return pro->config.bankName + QStringLiteral(" - ") + pro->email;
    }
    return description.perso()->name;
}

QString vaultNameWithId(std::int64_t index)
{
    const auto description = vaultDTOWithId(index);
    return description ? vaultDisplayName(*description) : QString();
}

CascadeValueNotifier<std::optional<VaultPublicDescription>>& currentVaultDescriptionState()
{
    static CascadeValueNotifier<std::optional<VaultPublicDescription>> value(
        std::nullopt,
        []() -> std::optional<VaultPublicDescription> {
            const auto current = currentVault().value();
            if (!current) {
                return std::nullopt;
            }
            for (const VaultPublicDescription& description : vaultListOrchestrator().value()) {
                // Both kind and index must match, unlike in vaultDTOWithId.
                if (description.isPro() == current->isPro && description.index() == current->index) {
                    return description;
                }
            }
            return std::nullopt;
        },
        {currentVault().cascadeIdx(), vaultListOrchestrator().cascadeIdx()});
    return value;
}

CascadeValueNotifier<QString>& currentVaultNameState()
{
    static CascadeValueNotifier<QString> value(
        QString(),
        [] {
            const auto& description = currentVaultDescriptionState().value();
            return description ? vaultDisplayName(*description) : QString();
        },
        {currentVaultDescriptionState().cascadeIdx(), vaultListOrchestrator().cascadeIdx()});
    return value;
}

std::optional<QString> getCurrentPersoVaultSyncId()
{
    const auto current = currentVault().value();
    if (!current || current->isPro) {
        return std::nullopt;
    }
    const auto vault = personalVault(current->index);
    // content() is read only once hasContent() is true; otherwise there is no sync id to give.
    if (!vault || !vault->hasContent()) {
        return std::nullopt;
    }
    return vault->content()->metadata.syncID;
}

ValueNotifier<std::optional<std::int64_t>>& initialProVaultIndexNotifier()
{
    static ValueNotifier<std::optional<std::int64_t>> value{std::nullopt};
    return value;
}

void setInitialProVaultIndex(std::int64_t index) { initialProVaultIndexNotifier().setValue(index); }

std::optional<ProVaultPublicDescription> initialProVault()
{
    const auto index = initialProVaultIndexNotifier().value();
    if (!index) {
        return std::nullopt;
    }
    // Searched at each call, so an index set before the list is published gives none at first and
    // the vault later.
    for (const VaultPublicDescription& description : vaultListOrchestrator().value()) {
        if (description.isPro() && description.index() == *index) {
            return *description.pro();
        }
    }
    return std::nullopt;
}

} // namespace vornalis
