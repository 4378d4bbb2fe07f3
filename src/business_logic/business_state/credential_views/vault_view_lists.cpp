#include "business_logic/business_state/credential_views/vault_view_lists.h"

#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_to_ui_model/account_strength.h"

#include <QHash>

namespace vornalis {

namespace {

std::shared_ptr<PersoVaultOrchestrator> persoOrchestratorOf(const std::optional<CurrentVault>& vault)
{
    if (!vault || vault->isPro) {
        return nullptr;
    }
    return vaultListServices().personalVault(vault->index);
}

template <typename T, typename Record>
QList<std::shared_ptr<const T>> converted(const QList<Record>& records)
{
    QList<std::shared_ptr<const T>> out;
    out.reserve(records.size());
    for (const Record& record : records) {
        out.append(std::make_shared<const T>(T::fromDTO(record)));
    }
    return out;
}

} // namespace

std::shared_ptr<const PersoVaultStateUnlocked> persoUnlockedStateOf(const std::optional<CurrentVault>& vault)
{
    const auto orchestrator = persoOrchestratorOf(vault);
    return orchestrator ? orchestrator->unlockedState() : nullptr;
}

FolderStateList folderListOf(const std::optional<CurrentVault>& vault)
{
    const auto state = persoUnlockedStateOf(vault);
    return state ? viewModelsOf(state, state->folders) : FolderStateList{};
}

SecureCodeStateList secureCodeListOf(const std::optional<CurrentVault>& vault)
{
    const auto state = persoUnlockedStateOf(vault);
    return state ? viewModelsOf(state, state->secureCodes) : SecureCodeStateList{};
}

ConnectorAccountStateList connectorAccountListOf(const std::optional<CurrentVault>& vault)
{
    const auto state = persoUnlockedStateOf(vault);
    return state ? viewModelsOf(state, state->connectorAccounts) : ConnectorAccountStateList{};
}

InternetAccountStateList internetAccountListOf(const std::optional<CurrentVault>& vault)
{
    // Rating a password costs microseconds even when cached, and a list is read again on every
    // change of any vault: an account whose rating inputs did not change keeps its last rating.
    // Only the last list's ratings are remembered, so nothing outlives the list that shows them.
    struct Rated {
        QString password;
        QStringList urls;
        QString login;
        QString name;
        int duplicates = 0;
        std::optional<Strength> strength;

        bool rates(const InternetAccountState& account, int accountDuplicates) const
        {
            return duplicates == accountDuplicates && password == account.password && urls == account.urls &&
                   login == account.login && name == account.name;
        }
    };
    static QHash<QString, Rated> lastRatings;
    // The accounts rated last. Consecutive states of a vault share the accounts that no event
    // touched, ratings included: the same accounts keep their ratings. A list copied from rated
    // accounts carries ratings too, which its new neighbours may have made wrong, so only the
    // very list rated last is taken as it is.
    static QList<InternetAccountState> lastRated;

    const auto state = persoUnlockedStateOf(vault);
    if (!state) {
        lastRatings.clear();
        lastRated = {};
        return {};
    }
    if (state->internetAccounts.isSharedWith(lastRated)) {
        return viewModelsOf(state, state->internetAccounts);
    }
    // How many accounts of the state use each password (the vault's own count, by hash).
    QHash<QString, int> occurrences;
    occurrences.reserve(state->internetAccounts.size());
    for (const InternetAccountState& account : state->internetAccounts) {
        if (account.hasPassword()) {
            ++occurrences[account.password];
        }
    }
    QHash<QString, Rated> ratings;
    ratings.reserve(state->internetAccounts.size());
    for (const InternetAccountState& account : state->internetAccounts) {
        if (!account.hasPassword()) {
            account.strength.reset();
            continue;
        }
        const int duplicates = occurrences.value(account.password) - 1;
        const auto last = lastRatings.constFind(account.id);
        account.strength = last != lastRatings.constEnd() && last->rates(account, duplicates)
                               ? last->strength
                               : getAccountStatePasswordStrength(account, duplicates);
        ratings.insert(account.id, Rated{account.password, account.urls, account.login, account.name, duplicates,
                                         account.strength});
    }
    lastRatings = std::move(ratings);
    lastRated = state->internetAccounts;
    return viewModelsOf(state, state->internetAccounts);
}

CreditCardStateList creditCardListOf(const std::optional<CurrentVault>& vault)
{
    const auto state = persoUnlockedStateOf(vault);
    return state ? converted<CreditCardState>(state->creditCards) : CreditCardStateList{};
}

IbanStateList ibanListOf(const std::optional<CurrentVault>& vault)
{
    const auto state = persoUnlockedStateOf(vault);
    return state ? converted<IbanState>(state->ibans) : IbanStateList{};
}

} // namespace vornalis
