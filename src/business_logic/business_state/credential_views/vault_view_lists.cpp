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

// What a password's rating depends on besides the other accounts.
bool sameRatingInputs(const InternetAccountState& a, const InternetAccountState& b)
{
    return a.password == b.password && a.urls == b.urls && a.login == b.login && a.name == b.name;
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
    // Rating a password costs microseconds even when cached, and a list is rebuilt on every change
    // of any vault: an account whose rating inputs did not change keeps its last rating. Only the
    // last list's accounts are remembered, so nothing outlives the list that shows it.
    struct Rated {
        ViewModelPtr<InternetAccountState> account;
        int duplicates = 0;
    };
    static QHash<QString, Rated> lastRatings;

    const auto orchestrator = persoOrchestratorOf(vault);
    const auto state = orchestrator ? orchestrator->unlockedState() : nullptr;
    if (!state) {
        lastRatings.clear();
        return {};
    }
    const QMap<QString, int>& occurrences = orchestrator->passwordOccurrences();
    QHash<QString, Rated> ratings;
    ratings.reserve(state->internetAccounts.size());
    InternetAccountStateList accounts;
    accounts.reserve(state->internetAccounts.size());
    for (const InternetAccountState& account : state->internetAccounts) {
        auto copy = std::make_shared<InternetAccountState>(account);
        if (copy->hasPassword()) {
            const int duplicates = occurrences.value(copy->password, 0) - 1;
            const auto last = lastRatings.constFind(copy->id);
            if (last != lastRatings.constEnd() && last->duplicates == duplicates && sameRatingInputs(*last->account, *copy)) {
                copy->strength = last->account->strength;
            } else {
                copy->strength = getAccountStatePasswordStrength(*copy, duplicates);
            }
            ratings.insert(copy->id, Rated{copy, duplicates});
        }
        accounts.append(std::move(copy));
    }
    lastRatings = std::move(ratings);
    return accounts;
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
