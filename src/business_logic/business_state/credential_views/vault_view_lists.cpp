#include "business_logic/business_state/credential_views/vault_view_lists.h"

#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_to_ui_model/account_strength.h"

#include <QHash>
#include <QSet>

#include <vector>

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

// The ratings are kept beside the published states, never in them: a state's accounts carry no
// rating, so that "did the vault change?" is plain equality, and the list the screens read holds
// rated copies of them. Rating a password costs microseconds even when cached, and a list is read
// again on every change of any vault: an account whose rating inputs did not change keeps its last
// rating, and an account equal to the one last rated keeps its very copy (its identity and what it
// computed for searches). Only the list rated last is remembered, with the password counts it was
// rated with, so nothing outlives the list that shows them.
struct LastRated {
    QList<InternetAccountState> accounts; // as published
    InternetAccountStateList rated; // the copies handed out, in the same order
    QHash<QString, int> occurrences; // accounts per password
};

LastRated& lastRated()
{
    static LastRated last;
    return last;
}

void forgetRatings() { lastRated() = {}; }

bool sameRatingInputs(const InternetAccountState& a, const InternetAccountState& b)
{
    return a.password == b.password && a.urls == b.urls && a.login == b.login && a.name == b.name;
}

// For each account, the position of the previous list's account with its identifier, or -1 for a
// new one; a previous account answers one account at most. Updates `occurrences` from the previous
// list's counts to this list's, and lists the passwords whose count changed.
std::vector<qsizetype> matchPrevious(const QList<InternetAccountState>& accounts,
                                     const QList<InternetAccountState>& previous, QHash<QString, int>& occurrences,
                                     QSet<QString>& recounted)
{
    const auto add = [&](const InternetAccountState& account, int delta) {
        if (!account.hasPassword()) {
            return;
        }
        int& count = occurrences[account.password];
        count += delta;
        if (count <= 0) {
            occurrences.remove(account.password);
        }
        recounted.insert(account.password);
    };
    // The lists of consecutive states mostly keep their order: the same position is tried first.
    QHash<QString, qsizetype> previousById;
    const auto previousPosition = [&](qsizetype i) -> qsizetype {
        const QString& id = accounts[i].id;
        if (i < previous.size() && previous[i].id == id) {
            return i;
        }
        if (previousById.isEmpty()) {
            previousById.reserve(previous.size());
            for (qsizetype p = previous.size() - 1; p >= 0; --p) {
                previousById.insert(previous[p].id, p);
            }
        }
        return previousById.value(id, -1);
    };
    std::vector<qsizetype> matches(std::size_t(accounts.size()), -1);
    std::vector<bool> taken(std::size_t(previous.size()), false);
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const qsizetype p = previousPosition(i);
        if (p < 0 || taken[std::size_t(p)]) {
            add(accounts[i], 1);
            continue;
        }
        taken[std::size_t(p)] = true;
        matches[std::size_t(i)] = p;
        if (accounts[i].password != previous[p].password) {
            add(previous[p], -1);
            add(accounts[i], 1);
        }
    }
    for (qsizetype p = 0; p < previous.size(); ++p) {
        if (!taken[std::size_t(p)]) {
            add(previous[p], -1);
        }
    }
    return matches;
}

// The accounts of a published state as the screens read them: each with its password's strength
// (none without a password), the duplicates counted over the state's accounts. An account keeps
// the rating of the previous list's account with its identifier when the rating's inputs are the
// same: its fields and the count of its password.
InternetAccountStateList ratedAccounts(const QList<InternetAccountState>& accounts)
{
    LastRated& last = lastRated();
    if (accounts.isSharedWith(last.accounts)) {
        return last.rated;
    }
    QHash<QString, int> occurrences = std::move(last.occurrences);
    QSet<QString> recounted;
    const std::vector<qsizetype> matches = matchPrevious(accounts, last.accounts, occurrences, recounted);
    InternetAccountStateList rated;
    rated.reserve(accounts.size());
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const InternetAccountState& account = accounts[i];
        const qsizetype p = matches[std::size_t(i)];
        const bool sameCount = !account.hasPassword() || !recounted.contains(account.password);
        if (p >= 0 && sameCount && account == last.accounts[p]) {
            rated.append(last.rated[p]);
            continue;
        }
        auto copy = std::make_shared<InternetAccountState>(account);
        if (!account.hasPassword()) {
            copy->strength.reset();
        } else if (p >= 0 && sameCount && sameRatingInputs(account, last.accounts[p])) {
            copy->strength = last.rated[p]->strength;
        } else {
            copy->strength = getAccountStatePasswordStrength(account, occurrences.value(account.password) - 1);
        }
        rated.append(std::move(copy));
    }
    last.accounts = accounts;
    last.rated = rated;
    last.occurrences = std::move(occurrences);
    return rated;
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
    return fromUnlockedState<FolderStateList>(vault,
                                              [](const auto& state) { return viewModelsOf(state, state->folders); });
}

SecureCodeStateList secureCodeListOf(const std::optional<CurrentVault>& vault)
{
    return fromUnlockedState<SecureCodeStateList>(
        vault, [](const auto& state) { return viewModelsOf(state, state->secureCodes); });
}

ConnectorAccountStateList connectorAccountListOf(const std::optional<CurrentVault>& vault)
{
    return fromUnlockedState<ConnectorAccountStateList>(
        vault, [](const auto& state) { return viewModelsOf(state, state->connectorAccounts); });
}

InternetAccountStateList internetAccountListOf(const std::optional<CurrentVault>& vault)
{
    InternetAccountStateList accounts = fromUnlockedState<InternetAccountStateList>(
        vault, [](const auto& state) { return ratedAccounts(state->internetAccounts); });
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
    return fromUnlockedState<IbanStateList>(vault,
                                            [](const auto& state) { return converted<IbanState>(state->ibans); });
}

} // namespace vornalis
