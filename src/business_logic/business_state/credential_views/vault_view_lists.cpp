#include "business_logic/business_state/credential_views/vault_view_lists.h"

#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_to_ui_model/account_strength.h"

#include <QHash>

namespace vornalis {

namespace {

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

// Rating a password costs microseconds even when cached, and a list is read again on every change
// of any vault: an account whose rating inputs did not change keeps its last rating. Only the last
// list's ratings are remembered, so nothing outlives the list that shows them.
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

QHash<QString, Rated>& lastRatings()
{
    static QHash<QString, Rated> ratings;
    return ratings;
}

// The accounts rated last. Consecutive states of a vault share the accounts that no event touched,
// ratings included: the same accounts keep their ratings. A list copied from rated accounts carries
// ratings too, which its new neighbours may have made wrong, so only the very list rated last is
// taken as it is.
QList<InternetAccountState>& lastRated()
{
    static QList<InternetAccountState> accounts;
    return accounts;
}

void forgetRatings()
{
    lastRatings().clear();
    lastRated() = {};
}

// Gives each account of a published state its password's strength (none without a password),
// the duplicates counted over the state's accounts; answers the same list.
const QList<InternetAccountState>& ratedAccounts(const QList<InternetAccountState>& accounts)
{
    if (accounts.isSharedWith(lastRated())) {
        return accounts;
    }
    // How many accounts of the state use each password.
    QHash<QString, int> occurrences;
    occurrences.reserve(accounts.size());
    for (const InternetAccountState& account : accounts) {
        if (account.hasPassword()) {
            ++occurrences[account.password];
        }
    }
    QHash<QString, Rated> ratings;
    ratings.reserve(accounts.size());
    const QHash<QString, Rated>& previous = lastRatings();
    for (const InternetAccountState& account : accounts) {
        if (!account.hasPassword()) {
            account.strength.reset();
            continue;
        }
        const int duplicates = occurrences.value(account.password) - 1;
        const auto last = previous.constFind(account.id);
        account.strength = last != previous.constEnd() && last->rates(account, duplicates)
                               ? last->strength
                               : getAccountStatePasswordStrength(account, duplicates);
        ratings.insert(account.id, Rated{account.password, account.urls, account.login, account.name, duplicates,
                                         account.strength});
    }
    lastRatings() = std::move(ratings);
    lastRated() = accounts;
    return accounts;
}

// `read` applied to the unlocked state of the open vault, organisation or personal (both states
// name their lists alike); an empty result with no current vault, no orchestrator under its index,
// or a locked state.
template <typename Result, typename Read>
Result fromUnlockedState(const std::optional<CurrentVault>& vault, const Read& read)
{
    if (!vault) {
        return Result{};
    }
    if (vault->isPro) {
        const auto orchestrator = vaultListServices().proVault(vault->index);
        const auto state = orchestrator ? orchestrator->unlockedState() : nullptr;
        return state ? read(state) : Result{};
    }
    const auto orchestrator = vaultListServices().personalVault(vault->index);
    const auto state = orchestrator ? orchestrator->unlockedState() : nullptr;
    return state ? read(state) : Result{};
}

} // namespace

FolderStateList folderListOf(const std::optional<CurrentVault>& vault)
{
    return fromUnlockedState<FolderStateList>(vault, [](const auto& state) { return viewModelsOf(state, state->folders); });
}

SecureCodeStateList secureCodeListOf(const std::optional<CurrentVault>& vault)
{
    return fromUnlockedState<SecureCodeStateList>(vault,
                                                  [](const auto& state) { return viewModelsOf(state, state->secureCodes); });
}

ConnectorAccountStateList connectorAccountListOf(const std::optional<CurrentVault>& vault)
{
    return fromUnlockedState<ConnectorAccountStateList>(
        vault, [](const auto& state) { return viewModelsOf(state, state->connectorAccounts); });
}

InternetAccountStateList internetAccountListOf(const std::optional<CurrentVault>& vault)
{
    InternetAccountStateList accounts = fromUnlockedState<InternetAccountStateList>(
        vault, [](const auto& state) { return viewModelsOf(state, ratedAccounts(state->internetAccounts)); });
    if (accounts.isEmpty()) {
        forgetRatings();
    }
    return accounts;
}

CreditCardStateList creditCardListOf(const std::optional<CurrentVault>& vault)
{
    return fromUnlockedState<CreditCardStateList>(
        vault, [](const auto& state) { return converted<CreditCardState>(state->creditCards); });
}

IbanStateList ibanListOf(const std::optional<CurrentVault>& vault)
{
    return fromUnlockedState<IbanStateList>(vault, [](const auto& state) { return converted<IbanState>(state->ibans); });
}

} // namespace vornalis
